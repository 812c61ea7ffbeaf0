#pragma once
// How a failure that the user must know of is reported: a message box in an
// interactive run, the result record in a silent one. Both carry the text;
// the record also carries the failure's detail, when there is one.

#include <string>

#include "update/result_log.h"

class RunHost;

void ReportOutcome(RunHost& host, const std::wstring& text, int code, const FailureDetail& detail = {});

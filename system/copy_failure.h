#pragma once
// How a failed copy into the product's folders is reported.

#include <cstdint>
#include <string>

class RunHost;

// Reports a copy failure where it happens (message box, or result record
// with code 6) and hands its Windows error code back unchanged. The message
// names the installer's own file; the record also names `target`, the file
// or folder that could not be written, and the error.
uint32_t ReportCopyFailure(RunHost& host, uint32_t error, const std::wstring& target);

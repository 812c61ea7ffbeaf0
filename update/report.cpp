#include "update/report.h"

#include "common/text.h"
#include "update/run_host.h"

void ReportOutcome(RunHost& host, const std::wstring& text, int code, const FailureDetail& detail) {
  if (host.IsSilent()) {
    WriteResultRecord(host.LogPath(), text, DecimalText(code), detail);
  } else {
    host.ShowMessage(text);
  }
}

std::wstring UpdateFailureMessage(const std::wstring& installerFileName) {
  return L"Unable to update " + installerFileName +
         L". Please close all Quorvex programs and install the update again.";
}

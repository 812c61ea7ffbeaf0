#include "update/report.h"

#include "update/result_log.h"
#include "update/run_host.h"

void ReportOutcome(RunHost& host, const std::wstring& text, int code) {
  if (host.IsSilent()) {
    WriteResultRecord(host.LogPath(), text, std::to_wstring(code));
  } else {
    host.ShowMessage(text);
  }
}

std::wstring UpdateFailureMessage(const std::wstring& installerFileName) {
  return L"Unable to update " + installerFileName +
         L". Please close all Quorvex programs and install the update again.";
}

/*
 * Asks the host whether the run is silent; an interactive run leaves `code` and `detail` unused.
 */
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

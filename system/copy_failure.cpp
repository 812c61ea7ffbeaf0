/*
 * Reports a failed copy with a message built from the running program's own file name.
 */
#include "system/copy_failure.h"

#include <windows.h>

#include "common/text.h"
#include "update/outcome.h"
#include "update/report.h"

uint32_t ReportCopyFailure(RunHost& host, uint32_t error, const std::wstring& target) {
  // Zeroed first, so a failed name query leaves an empty string.
  wchar_t ownPath[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
  FailureDetail detail;
  detail.file = target;
  detail.error = error;
  ReportOutcome(host, UpdateFailureMessage(LastComponent(ownPath)), kOutcomeUpdateFailed, detail);
  return error;
}

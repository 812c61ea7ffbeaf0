/*
 * Queues a rename for the next restart and reads the machine's queue back from the registry.
 * NewestVersionOf joins the two sides: it has the raw value split by ParsePendingRenames and lets
 * PendingReplacementOf choose. Where the queue cannot be read the list is empty, so the target
 * itself is the answer.
 */
#include "system/restart_replacement.h"

#include <windows.h>

#include "common/same_path.h"
#include "common/unique_handle.h"
#include "system/extended_path.h"

namespace {

const wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingValue[] = L"PendingFileRenameOperations";

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(ExtendedLengthPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

uint32_t ScheduleReplacementAtRestart(const std::wstring& staged, const std::wstring& target) {
  if (::MoveFileExW(ExtendedLengthPath(staged).c_str(), ExtendedLengthPath(target).c_str(),
                    MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
    return 0;
  }
  // Callers take 0 for success, so a failure that left no error code still has to return something
  // else.
  const DWORD error = ::GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

std::vector<PendingRename> MachinePendingRenames() {
  UniqueKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) !=
      ERROR_SUCCESS) {
    return {};
  }
  DWORD type = 0;
  DWORD bytes = 0;
  // This call only asks for type and size. Less than one character would leave the string below
  // empty, with no buffer to read into.
  if (::RegQueryValueExW(key.get(), kPendingValue, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_MULTI_SZ || bytes < sizeof(wchar_t)) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  // If the value grew since its size was asked for, this fails and the list counts as empty; if it
  // shrank, the resize below drops the unused tail.
  if (::RegQueryValueExW(key.get(), kPendingValue, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  text.resize(bytes / sizeof(wchar_t));
  return ParsePendingRenames(text);
}

std::wstring NewestVersionOf(const std::wstring& target) {
  const std::wstring pending = PendingReplacementOf(MachinePendingRenames(), target, SameFileName, Exists);
  return pending.empty() ? target : pending;
}

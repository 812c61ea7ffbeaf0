// Test helper, copied under the names of the programs that a run starts:
// appends one line, its own file name and its arguments, to the file named by
// the environment variable TESSARA_START_LOG, and exits with 0. When
// TESSARA_START_PROBE names a file, the line ends with " probe=1" if that
// file existed when the helper ran and " probe=0" if not, so a test can tell
// whether a program ran before or after files were copied.

#include <windows.h>

#include <string>

#include "common/text.h"
#include "common/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
  wchar_t own[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring line = LastComponent(own);
  for (int i = 1; i < argc; ++i) line += L' ' + std::wstring(argv[i]);
  wchar_t probe[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"TESSARA_START_PROBE", probe, MAX_PATH)) {
    line += ::GetFileAttributesW(probe) != INVALID_FILE_ATTRIBUTES ? L" probe=1" : L" probe=0";
  }
  line += L'\n';

  wchar_t logPath[MAX_PATH] = {};
  if (!::GetEnvironmentVariableW(L"TESSARA_START_LOG", logPath, MAX_PATH)) return 2;
  UniqueFile log(::CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return 3;
  const std::string bytes(line.begin(), line.end());  // names and switches are ASCII
  DWORD written = 0;
  ::WriteFile(log.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return 0;
}

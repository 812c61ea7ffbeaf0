// Test helper, copied under the names of the programs that a stop list
// starts: appends one line, its own file name and its arguments, to the file
// named by the environment variable TESSARA_START_LOG, and exits with 0.

#include <windows.h>

#include <string>

#include "common/text.h"
#include "common/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
  wchar_t own[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring line = LastComponent(own);
  for (int i = 1; i < argc; ++i) line += L' ' + std::wstring(argv[i]);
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

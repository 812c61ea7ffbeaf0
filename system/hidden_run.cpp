#include <windows.h>

#include <vector>

#include "common/unique_handle.h"
#include "system/program_shutdown.h"

int RunHiddenProgramAndWait(const std::wstring& applicationPath, const std::wstring& commandLine) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started = {};
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');  // CreateProcessW may write into its command line
  if (!::CreateProcessW(applicationPath.empty() ? nullptr : applicationPath.c_str(),
                        writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
    return -1;
  }
  UniqueFile process(started.hProcess);
  UniqueFile thread(started.hThread);

  // The sleep follows every poll, the last included: at least 200 ms a call.
  DWORD waited;
  do {
    waited = ::WaitForSingleObject(process.get(), 0);
    ::Sleep(200);
  } while (waited == WAIT_TIMEOUT);
  thread.reset();

  DWORD exitCode = 0;  // a failed read yields 0
  ::GetExitCodeProcess(process.get(), &exitCode);
  return static_cast<int>(exitCode);
}

int RunHiddenAndWait(const std::wstring& commandLine) {
  return RunHiddenProgramAndWait(std::wstring(), commandLine);
}

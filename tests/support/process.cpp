#include "tests/support/process.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "common/unique_handle.h"

namespace {

std::wstring ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const size_t charSize = info.fUnicode ? sizeof(wchar_t) : sizeof(char);
  std::string bytes(info.nDebugStringLength * charSize, '\0');
  SIZE_T read = 0;
  if (!::ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read))
    return {};
  bytes.resize(read);
  std::wstring text;
  if (info.fUnicode) {
    text.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  } else {
    text.assign(bytes.begin(), bytes.end());  // trace lines are ASCII
  }
  while (!text.empty() && (text.back() == L'\0' || text.back() == L'\n' || text.back() == L'\r'))
    text.pop_back();
  return text;
}

// Debugger loop until the program ends; collects its debug strings.
void DebugUntilExit(const PROCESS_INFORMATION& pi, ProgramResult& run, DWORD timeoutMs) {
  const DWORD deadline = ::GetTickCount() + timeoutMs;
  for (;;) {
    DEBUG_EVENT event = {};
    const DWORD left = deadline - ::GetTickCount();
    if (static_cast<long>(left) <= 0 || !::WaitForDebugEvent(&event, left)) {
      run.timedOut = true;
      ::TerminateProcess(pi.hProcess, 999);
      ::DebugActiveProcessStop(pi.dwProcessId);
      return;
    }
    DWORD continueStatus = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        run.traces.push_back(ReadDebugString(pi.hProcess, event.u.DebugString));
        break;
      case EXCEPTION_DEBUG_EVENT:
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          continueStatus = DBG_EXCEPTION_NOT_HANDLED;
        break;
      default:
        break;
    }
    const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT &&
                        event.dwProcessId == pi.dwProcessId;
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    if (exited) return;
  }
}

}  // namespace

void ReportCrash(const std::wstring& commandLine, unsigned long exitCode) {
  if (!IsCrashExitCode(exitCode)) return;
  std::fprintf(stderr, "crashed: %ls (exception 0x%08lX)\n", commandLine.c_str(), exitCode);
  std::fflush(stderr);
}

ProgramResult RunProgram(const std::wstring& commandLine, const ProgramOptions& options) {
  ProgramResult run;
  std::wstring writable = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const DWORD flags = options.collectTraces ? DEBUG_ONLY_THIS_PROCESS : 0;
  if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        options.currentDirectory.empty() ? nullptr
                                                         : options.currentDirectory.c_str(),
                        &si, &pi)) {
    return run;
  }
  run.started = true;
  UniqueFile process(pi.hProcess);
  UniqueFile thread(pi.hThread);
  if (options.collectTraces) {
    DebugUntilExit(pi, run, options.timeoutMs);
  } else if (::WaitForSingleObject(pi.hProcess, options.timeoutMs) != WAIT_OBJECT_0) {
    run.timedOut = true;
    ::TerminateProcess(pi.hProcess, 999);
  }
  ::WaitForSingleObject(pi.hProcess, 10000);
  ::GetExitCodeProcess(pi.hProcess, &run.exitCode);
  ReportCrash(commandLine, run.exitCode);
  return run;
}

int RunAndCapture(const std::wstring& commandLine, std::string* output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  UniqueFile reader(readEnd), writer(writeEnd);
  ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = writer.get();
  si.hStdError = writer.get();
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  UniqueFile process(pi.hProcess), thread(pi.hThread);
  writer.reset();  // the pipe ends when the child's copy closes
  output->clear();
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(reader.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) output->append(buffer, n);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  ReportCrash(commandLine, code);
  return static_cast<int>(code);
}

/*
 * Starts programs in two ways and hands a record of each run to RecordRun, whether it started or
 * not. RunProgram waits plainly or, to collect traces, acts as the debugger through
 * DebugUntilExit, and leaves the program's output alone. RunCaptured sends both output streams to
 * temporary files and reads them back once the program has ended. Both end a program that outlives
 * its timeout, and both name a crashed one through ReportCrash.
 */
#include "tests/support/process.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "common/unique_handle.h"
#include "tests/support/run_report.h"

namespace {

// The string lies in the other program's memory and is copied from there while that program stands
// at the debug event. The length counts characters, so 6 wide ones are 12 bytes. An unreadable
// string gives an empty trace line, not a missing one.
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

// The exit code of a program that a test kills.
constexpr UINT kKilledExitCode = 997;

// Debugger loop until the program ends; collects its debug strings, and
// kills the program when `killAfterTrace` asks for it.
void DebugUntilExit(const PROCESS_INFORMATION& pi, ProgramResult& run, DWORD timeoutMs,
                    const std::function<int(const std::wstring&)>& killAfterTrace) {
  // Tick counts wrap around, so times are compared by the sign of their difference, never
  // directly: with killAt 5 and now 0xFFFFFFFB the difference is 10, so the kill is still 10 ms
  // away.
  const DWORD deadline = ::GetTickCount() + timeoutMs;
  bool killPending = false;
  DWORD killAt = 0;
  for (;;) {
    DEBUG_EVENT event = {};
    const DWORD now = ::GetTickCount();
    const DWORD left = deadline - now;
    // A delayed kill happens here, while the program runs, and not at a debug event. The loop then
    // goes on until the exit event arrives.
    if (killPending && static_cast<long>(killAt - now) <= 0) {
      ::TerminateProcess(pi.hProcess, kKilledExitCode);
      run.killed = true;
      killPending = false;
    }
    // Sleeps until the nearer of kill and deadline: with a kill due in 200 ms and 5000 ms left, it
    // waits 200 ms at most.
    const DWORD wait = killPending && killAt - now < left ? killAt - now : left;
    if (static_cast<long>(left) <= 0) {
      run.timedOut = true;
      ::TerminateProcess(pi.hProcess, 999);
      ::DebugActiveProcessStop(pi.dwProcessId);
      return;
    }
    if (!::WaitForDebugEvent(&event, wait)) {
      if (killPending) continue;  // the moment of the kill
      run.timedOut = true;
      ::TerminateProcess(pi.hProcess, 999);
      ::DebugActiveProcessStop(pi.dwProcessId);
      return;
    }
    DWORD continueStatus = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        // The debugger owns this file handle; left open, it would leak and keep the program's file
        // in use. The same holds for each DLL below.
        if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        run.traces.push_back(ReadDebugString(pi.hProcess, event.u.DebugString));
        // Once a kill is pending or done the callback is not asked again, though later lines are
        // still collected. A negative answer changes nothing, so the next line asks again.
        if (killAfterTrace && !killPending && !run.killed) {
          const int after = killAfterTrace(run.traces.back());
          // The program is still stopped at its trace line, so ending it before ContinueDebugEvent
          // keeps it from running anything after that line.
          if (after == 0) {
            ::TerminateProcess(pi.hProcess, kKilledExitCode);
            run.killed = true;
          } else if (after > 0) {
            killPending = true;
            killAt = ::GetTickCount() + static_cast<DWORD>(after);
          }
        }
        break;
      case EXCEPTION_DEBUG_EVENT:
        // A program started under a debugger raises a breakpoint of its own at startup, which must
        // count as handled. Other exceptions go back to the program, so its handlers run as usual,
        // and an unhandled one becomes its exit code.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          continueStatus = DBG_EXCEPTION_NOT_HANDLED;
        break;
      default:
        break;
    }
    // The exit event is continued like the others before the loop ends, so that the program can
    // finish ending and RunProgram's wait on it succeeds.
    const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT &&
                        event.dwProcessId == pi.dwProcessId;
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    if (exited) return;
  }
}

}  // namespace

void ReportCrash(const std::wstring& commandLine, unsigned long exitCode) {
  // The codes given to killed and timed-out programs, 997 and 999, lie far below 0xC0000000, so
  // those runs are not reported as crashes.
  if (!IsCrashExitCode(exitCode)) return;
  std::fprintf(stderr, "crashed: %ls (exception 0x%08lX)\n", commandLine.c_str(), exitCode);
  std::fflush(stderr);
}

ProgramResult RunProgram(const std::wstring& commandLine, const ProgramOptions& options) {
  ProgramResult run;
  // CreateProcessW may write to its command line, so it gets a copy.
  std::wstring writable = commandLine;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const DWORD flags = options.collectTraces ? DEBUG_ONLY_THIS_PROCESS : 0;
  if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        options.currentDirectory.empty() ? nullptr
                                                         : options.currentDirectory.c_str(),
                        &si, &pi)) {
    CapturedRun record;
    record.commandLine = commandLine;
    record.startError = ::GetLastError();
    RecordRun(record, false);
    // The exit code is still 0 here, so a caller must look at started before trusting it.
    return run;
  }
  run.started = true;
  UniqueFile process(pi.hProcess);
  UniqueFile thread(pi.hThread);
  if (options.collectTraces) {
    DebugUntilExit(pi, run, options.timeoutMs, options.killAfterTrace);
  } else if (::WaitForSingleObject(pi.hProcess, options.timeoutMs) != WAIT_OBJECT_0) {
    run.timedOut = true;
    ::TerminateProcess(pi.hProcess, 999);
  }
  ::WaitForSingleObject(pi.hProcess, 10000);
  ::GetExitCodeProcess(pi.hProcess, &run.exitCode);
  ReportCrash(commandLine, run.exitCode);
  CapturedRun record;
  record.commandLine = commandLine;
  record.exitCode = static_cast<int>(run.exitCode);
  record.timedOut = run.timedOut;
  RecordRun(record, false);
  return run;
}

namespace {

// A file that a child writes its output to: a pipe would stay open for as
// long as any Wine helper that inherited it lives, and the reader would wait.
UniqueFile InheritableTempFile() {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (!::GetTempPathW(MAX_PATH, folder) || !::GetTempFileNameW(folder, L"out", 0, name)) return UniqueFile();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // The file deletes itself when its last handle closes, the child's inherited one included, so
  // nobody has to clean up. CREATE_ALWAYS reopens the empty file that GetTempFileNameW has just
  // made.
  return UniqueFile(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

std::string ReadFromStart(HANDLE file) {
  std::string bytes;
  // The child's inherited handle shares its file position with this one, which therefore stands
  // after the child's last write.
  if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return bytes;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

}  // namespace

CapturedRun RunCaptured(const std::wstring& commandLine, unsigned long timeoutMs) {
  CapturedRun run;
  run.commandLine = commandLine;
  UniqueFile out = InheritableTempFile(), err = InheritableTempFile();
  // The test's own input is not the child's: where the test has none (as
  // under CI), passing it on would hand the child whatever stands there.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueFile in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr));
  if (!out || !err || !in) {
    run.startError = ::GetLastError();
    RecordRun(run);
    return run;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out.get();
  si.hStdError = err.get();
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    run.startError = ::GetLastError();
    RecordRun(run);
    return run;
  }
  UniqueFile process(pi.hProcess), thread(pi.hThread);
  if (::WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
    // Unlike in RunProgram, the code 999 is not stored: exitCode stays -1. What the program wrote
    // until then is still read below.
    run.timedOut = true;
    ::TerminateProcess(process.get(), 999);
    ::WaitForSingleObject(process.get(), 10000);
  } else {
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    // A crash code turns negative here: 0xC0000005 becomes -1073741819.
    run.exitCode = static_cast<int>(code);
    ReportCrash(commandLine, code);
  }
  run.out = ReadFromStart(out.get());
  run.err = ReadFromStart(err.get());
  RecordRun(run);
  return run;
}

int RunAndCapture(const std::wstring& commandLine, std::string* output) {
  const CapturedRun run = RunCaptured(commandLine);
  *output = run.out + run.err;
  return run.exitCode;
}

/*
 * Starts a program as a child process and observes it from outside. The constructor keeps the
 * process handle, which serves the exit checks, and the process id, by which dialog searches
 * filter the desktop's top-level windows before applying a match function such as IsPathDialog.
 * Waiting for a dialog polls through WaitUntil, so a returned window belongs to another process
 * and can close at any moment.
 */
#include "tests/app/watched_program.h"

#include <cstdio>
#include <vector>

WatchedProgram::WatchedProgram(const std::wstring& program, const std::wstring& tail) {
  std::wstring commandLine = L"\"" + program + L"\"";
  // The tail is added unquoted and unchanged, so "/s " keeps its trailing space.
  if (!tail.empty()) commandLine += L" " + tail;
  commandLine_ = commandLine;
  // CreateProcessW may write to the command line, so it gets a writable copy ending in a NUL.
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (::CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info)) {
    process_.reset(info.hProcess);
    ::CloseHandle(info.hThread);
    pid_ = info.dwProcessId;
  }
}

WatchedProgram::~WatchedProgram() {
  // Ends a program that a failed test left running; the wait matters because Windows does not
  // delete the file of a running program.
  if (Running()) {
    ::TerminateProcess(process_.get(), 99);
    ::WaitForSingleObject(process_.get(), 5000);
  }
}

bool WatchedProgram::Running() const {
  return process_.valid() && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

long WatchedProgram::WaitForExit(DWORD milliseconds) {
  // -1 means never started or not ended in time; an exit code of 0xFFFFFFFF would read the same.
  if (!process_.valid() || ::WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_.get(), &code);
  ReportCrash(commandLine_, code);
  return static_cast<long>(code);
}

namespace {

struct Search {
  DWORD pid;
  const std::function<bool(HWND)>* match;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  // #32770 is the system's dialog class, which message boxes share, so the match function must
  // tell them apart.
  if (pid == search.pid && std::wstring(cls) == L"#32770" && (*search.match)(hwnd)) {
    search.found.push_back(hwnd);
  }
  return TRUE;
}

std::vector<HWND> Dialogs(DWORD pid, const std::function<bool(HWND)>& match) {
  Search search{pid, &match, {}};
  ::EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

HWND WatchedProgram::WaitForDialog(const std::function<bool(HWND)>& match, DWORD milliseconds) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        const std::vector<HWND> all = Dialogs(pid_, match);
        found = all.empty() ? nullptr : all.front();
        return found != nullptr;
      },
      milliseconds);
  return found;
}

int WatchedProgram::CountDialogs(const std::function<bool(HWND)>& match) const {
  return static_cast<int>(Dialogs(pid_, match).size());
}

bool IsProgressDialog(HWND hwnd) { return ::GetDlgItem(hwnd, 1000) != nullptr; }
bool IsPathDialog(HWND hwnd) { return ::GetDlgItem(hwnd, 1003) != nullptr; }
// 0xFFFF is the id of a message box's text control.
bool IsMessageBox(HWND hwnd) {
  return ::GetDlgItem(hwnd, 0xFFFF) != nullptr && ::GetDlgItem(hwnd, IDOK) != nullptr &&
         !IsProgressDialog(hwnd) && !IsPathDialog(hwnd);
}

std::wstring WindowText(HWND hwnd) {
  // The message is sent directly because GetWindowTextW cannot read a control in another process.
  wchar_t text[1024] = {};
  ::SendMessageW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

std::wstring ItemText(HWND dialog, int id) { return WindowText(::GetDlgItem(dialog, id)); }

SIZE WindowSize(HWND hwnd) {
  RECT r = {};
  ::GetWindowRect(hwnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool WaitUntil(const std::function<bool()>& check, DWORD milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  for (;;) {
    // Checking before looking at the clock gives even a zero timeout one try.
    if (check()) return true;
    if (::GetTickCount64() >= end) return false;
    ::Sleep(20);
  }
}

std::string WatchedProgram::State() const {
  if (!started()) return "the program did not start";
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code) || code == STILL_ACTIVE) {
    return "the program is still running";
  }
  char text[64];
  std::snprintf(text, sizeof text, "the program ended with exit code %lu (0x%08lX)", code, code);
  return text;
}

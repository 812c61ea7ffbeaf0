/*
 * Starts a program with its standard output and error joined in one inheritable pipe, reads that
 * pipe to its end, then waits for the exit code. Reading comes before waiting because a child that
 * fills the pipe stops until someone reads, so a wait placed first might never return.
 */
#include "tests/support/run_program.h"

#include <windows.h>

#include <vector>

#include "common/unique_handle.h"

int RunProgram(const std::wstring& commandLine, std::string* output) {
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
  // CreateProcessW may write into the command line, so it gets a mutable copy with its own NUL.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  UniqueFile process(pi.hProcess), thread(pi.hThread);
  // While a write end stayed open here, the read loop would never see the end.
  writer.reset();  // the pipe ends when the child's copy closes
  output->clear();
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(reader.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) output->append(buffer, n);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

std::wstring Quote(const std::wstring& argument) { return L"\"" + argument + L"\""; }

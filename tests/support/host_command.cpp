/*
 * Wine's start.exe launches a shell script from a temporary folder that Windows and the host both
 * see, and files in that folder carry the results back. RunHostScript writes the script, polls for
 * its status file and only then reads the output.
 */
#include "tests/support/host_command.h"

#include <windows.h>

#include <cstdlib>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

std::string HostPath(const std::wstring& windowsPath) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  char* path = toUnix(windowsPath.c_str());
  if (!path) return {};
  std::string result(path);
  ::HeapFree(::GetProcessHeap(), 0, path);
  return result;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the text, adds an escaped quote
  // and reopens it: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunHostScript(const std::string& script, std::string* output) {
  output->clear();
  TempDir dir;
  const std::string host = HostPath(dir.path());
  if (host.empty()) return -1;
  // Wine's start neither waits for a host program nor passes its exit status
  // back: the script leaves its status in a file, renamed into place last.
  const std::string status = ShellQuoted(host + "/status");
  // The parentheses make a subshell, so a script that calls exit still reaches the lines that
  // write its status.
  WriteBytes(dir / L"script.sh", "(\n" + script + "\n) >" + ShellQuoted(host + "/output") + " 2>&1\necho $? >" +
                                     status + ".part && mv " + status + ".part " + status + "\n");
  const ProgramResult run =
      RunProgram(L"start.exe /unix /bin/sh \"" + std::wstring(host.begin(), host.end()) + L"/script.sh\"");
  if (!run.started || run.exitCode != 0) return -1;
  constexpr DWORD kTimeoutMs = 300000, kPollMs = 50;
  for (DWORD waited = 0; waited < kTimeoutMs && !Exists(dir / L"status"); waited += kPollMs) ::Sleep(kPollMs);
  *output = ReadBytes(dir / L"output");
  // After 6000 polls of 50 ms without a status file this is empty, which gives -1.
  const std::string text = ReadBytes(dir / L"status");
  return text.empty() ? -1 : std::atoi(text.c_str());
}

#pragma once
// Runs a command of the Linux machine that hosts Wine from a test (tools
// such as openssl have no Windows build here). Only under Wine.

#include <string>

// The host's path of a Windows path (drive letters mapped by Wine); empty
// when Wine cannot map it or the test does not run under Wine.
std::string HostPath(const std::wstring& windowsPath);

// The text in single quotes for sh.
std::string ShellQuoted(const std::string& text);

// Runs `script` (sh) on the host, waits for it and collects its standard
// output and standard error together. Its exit status, or -1 when it could
// not be run.
int RunHostScript(const std::string& script, std::string* output);

// Test helper: exits with the code given as its first argument, after
// sleeping the milliseconds given as its second, if any.

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc > 2) ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  return argc > 1 ? static_cast<int>(std::wcstoul(argv[1], nullptr, 10)) : 0;
}

// Writes two trace lines and exits with 7: checks that tests can collect a
// program's debugger output.
#include <windows.h>

int wmain() {
  ::OutputDebugStringW(L"Vesk : first");
  ::OutputDebugStringW(L"Vesk : second line");
  return 7;
}

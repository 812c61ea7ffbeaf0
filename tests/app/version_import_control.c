/* Control for the planted-DLL test: imports version.dll the plain way, so
   the loader resolves it at start, before any code of the program runs. */

#include <windows.h>

int main(void) {
  DWORD handle = 0;
  GetFileVersionInfoSizeW(L"C:\\windows\\notepad.exe", &handle);
  return 0;
}

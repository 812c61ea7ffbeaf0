/* Control for the planted-DLL test: loads the DLL named on its command line
   by name alone, with the default search, as a program that does not
   restrict its DLL search would. */

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  return LoadLibraryW(argv[1]) ? 0 : 1;
}

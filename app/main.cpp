// Entry of the patch program.

#include <windows.h>

#include "app/dll_search.h"
#include "app/tessara_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else can load a DLL by name.
  RestrictDllSearchToSystemFolder();
  CTessaraApp app;
  return app.InitInstance();
}

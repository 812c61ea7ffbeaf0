// Entry of the patch program.

#include <windows.h>

#include "app/dll_search.h"
#include "app/tessara_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else can load a DLL by name. Where Windows has neither
  // call for it, its own search order stays: there is nothing else to use.
  RestrictDllSearchToSystemFolder();
  CTessaraApp app;
  return app.InitInstance();
}

/* A DLL named as a system DLL (version.dll; built as wintrust.dll too), as
   someone might plant it beside a downloaded program: on load it announces
   itself with a file beside it, "<its name>-dll-loaded.txt". It exports the
   functions that programs import from the real version.dll, all failing. */

#include <windows.h>

static void Announce(HINSTANCE self) {
  wchar_t path[MAX_PATH + 32] = {0};
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  DWORD dot = n;
  while (dot > 0 && path[dot] != L'.') --dot;
  if (dot == 0) dot = n;
  lstrcpyW(path + dot, L"-dll-loaded.txt");
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) Announce(self);
  return TRUE;
}

__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR name, LPDWORD handle) {
  (void)name;
  if (handle) *handle = 0;
  return 0;
}

__declspec(dllexport) BOOL WINAPI GetFileVersionInfoW(LPCWSTR name, DWORD handle, DWORD size,
                                                      LPVOID data) {
  (void)name, (void)handle, (void)size, (void)data;
  return FALSE;
}

__declspec(dllexport) BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer,
                                                 PUINT length) {
  (void)block, (void)subBlock, (void)buffer, (void)length;
  return FALSE;
}

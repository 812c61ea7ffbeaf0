#include "app/dll_search.h"

#include <windows.h>

namespace {
// Not in the headers for the Windows versions this program targets, and
// missing on old systems without the loader update: looked up at run time.
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
}  // namespace

bool RestrictDllSearchToSystemFolder() {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return false;
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault && setDefault(kSearchSystem32)) return true;
  // Without it, at least take the current folder out of the search.
  ::SetDllDirectoryW(L"");
  return false;
}

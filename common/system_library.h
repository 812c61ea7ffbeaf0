#pragma once
// System DLLs that the program loads only when it needs them, and only from
// the system folder: the program starts elevated from folders such as
// Downloads, where a DLL of a system name may be planted beside it.

#include <windows.h>

#include "common/unique_handle.h"

// The DLL of that name in the system folder, its dependencies resolved there
// too; empty (with the last error set) where it cannot be loaded from there.
inline UniqueModule LoadSystemLibrary(const wchar_t* name) {
  return UniqueModule(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// A function of a loaded DLL as the type the caller names; nullptr when the
// DLL lacks it.
template <typename Fn>
Fn SystemFunction(HMODULE module, const char* name) {
  // Through void(*)(): the one function type that converts without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

/*
 * Asks Windows for the folders and the program path, with an empty text for any failure.
 */
#include "app/special_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

std::wstring CommonTemplatesFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (!::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_TEMPLATES, FALSE)) return {};
  return folder;
}

std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = ::GetWindowsDirectoryW(folder, MAX_PATH);
  // For a buffer too small, the call returns the size it needs, not 0.
  if (n == 0 || n >= MAX_PATH) return {};
  return folder;
}

std::wstring OwnProgramPath() {
  // A path cut at the buffer's end would name another file or folder.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A full buffer means a cut path. Sizes double from 260 up to 33280, the last one tried.
    if (n < path.size()) return std::wstring(path.data(), n);
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

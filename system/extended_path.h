#pragma once
// The "\\?\" form of a full path, which Windows passes to the file system
// unaltered: names with trailing dots or blanks keep them, and the length
// limit is 32767 characters instead of MAX_PATH (no Windows calls).

#include <string>

// "C:\a" gives "\\?\C:\a", "\\server\share\a" gives "\\?\UNC\server\share\a";
// a path already in that form, or one that is not a full path, is returned
// unchanged. Forward slashes become backslashes (the "\\?\" form takes no
// other separator).
inline std::wstring ExtendedLengthPath(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (drive) return L"\\\\?\\" + path;
  if (path.rfind(L"\\\\", 0) == 0 && path.size() > 2 && path[2] != L'.') return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

#pragma once
// Deletes a file that this run made, even one that came read-only.

#include <windows.h>

#include <string>

inline void RemoveMadeFile(const std::wstring& path) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

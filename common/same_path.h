#pragma once
// Path comparison as Windows file systems make it: letter case does not count.

#include <windows.h>

#include <string>

inline bool SameIgnoringCase(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
  return aLength == bLength && ::CompareStringOrdinal(a, static_cast<int>(aLength), b, static_cast<int>(bLength),
                                                      TRUE) == CSTR_EQUAL;
}

inline bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return SameIgnoringCase(a.c_str(), a.size(), b.c_str(), b.size());
}

// The same as a SameNameRule (common/text.h), for the rules that take one.
inline bool SameFileName(const std::wstring& a, const std::wstring& b) { return SameIgnoringCase(a, b); }

// `path` is `folder` or lies below it (both full paths, no trailing backslash).
inline bool IsOrLiesIn(const std::wstring& path, const std::wstring& folder) {
  if (path.size() == folder.size()) return SameIgnoringCase(path, folder);
  return path.size() > folder.size() && path[folder.size()] == L'\\' &&
         SameIgnoringCase(path.c_str(), folder.size(), folder.c_str(), folder.size());
}

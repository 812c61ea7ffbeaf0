#pragma once
// Names compared as Windows compares them (letter case does not count), for
// the native tests of rules that take a SameNameRule: ASCII is enough there.

#include <string>

inline bool SameAsciiName(const std::wstring& a, const std::wstring& b) {
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

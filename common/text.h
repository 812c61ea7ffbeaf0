#pragma once
// Plain text rules shared by every part of the program (no Windows calls).

#include <cstdint>
#include <string>
#include <type_traits>

// Paths and INI values pass through buffers of 260 characters (MAX_PATH):
// at most this many characters survive.
constexpr size_t kMaxPathChars = 259;

// Compares two names (of files, folders, INI sections or keys) as the
// system compares them. The rules that compare names take one from their
// caller: the program and the pack tool give SameFileName
// (common/same_path.h), as Windows compares names (case does not count);
// native tests give their own.
using SameNameRule = bool (*)(const std::wstring& a, const std::wstring& b);

// Exact, case-sensitive substring search.
inline bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

// Text before the last backslash; empty when there is none.
inline std::wstring BeforeLastBackslash(const std::wstring& path) {
  const size_t pos = path.rfind(L'\\');
  return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos);
}

// Last component of a path (text after the last backslash).
inline std::wstring LastComponent(const std::wstring& path) {
  const size_t pos = path.rfind(L'\\');
  return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

// Joins a folder and a name with one backslash ("%s\%s").
inline std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  return folder + L'\\' + name;
}

// An integer in decimal, as std::to_wstring writes it. Made from
// std::to_string, which writes its digits itself: std::to_wstring goes
// through the C library's wide printf, which the program would carry for
// this alone.
template <typename Integer>
std::wstring DecimalText(Integer value) {
  static_assert(std::is_integral_v<Integer>, "DecimalText writes integers");
  const std::string digits = std::to_string(value);
  return std::wstring(digits.begin(), digits.end());
}

// "0x" and eight upper-case hexadecimal digits, as Windows' HRESULT codes
// are written (0x80096010).
inline std::wstring HexText(uint32_t value) {
  std::wstring text = L"0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += L"0123456789ABCDEF"[(value >> shift) & 0xF];
  return text;
}

// A Windows error code as Windows writes it: an HRESULT (top bit set) in
// hexadecimal, any other code in decimal.
inline std::wstring ErrorCodeText(uint32_t error) {
  return (error & 0x80000000u) != 0 ? HexText(error) : DecimalText(error);
}

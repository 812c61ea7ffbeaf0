/*
 * Answers questions about a description file through the Windows profile functions. Only the path
 * is kept between calls; each call fills its own buffer, and NameList splits the lists of sections
 * and keys.
 */
#include "tools/pack/profile_description.h"

#include <windows.h>

namespace {

constexpr DWORD kLargeBuffer = 32767;

std::vector<std::wstring> NameList(const std::vector<wchar_t>& buffer) {
  std::vector<std::wstring> names;
  // The names lie end to end, each closed by a null, and an empty name ends the list.
  for (const wchar_t* p = buffer.data(); *p != L'\0'; p += wcslen(p) + 1) names.push_back(p);
  return names;
}

}  // namespace

bool ProfileDescription::Value(const std::wstring& section, const std::wstring& key, std::wstring* value) const {
  // Returned as the default for a missing key, which tells it apart from a key with an empty
  // value.
  static const wchar_t kAbsent[] = L"\x01absent\x01";
  std::vector<wchar_t> buffer(kLargeBuffer, L'\0');
  ::GetPrivateProfileStringW(section.c_str(), key.c_str(), kAbsent, buffer.data(), kLargeBuffer, path_.c_str());
  *value = buffer.data();
  return *value != kAbsent;
}

std::vector<std::wstring> ProfileDescription::Sections() const {
  // The two characters held back from the call stay zero, so even a list cut short ends properly
  // for NameList.
  std::vector<wchar_t> buffer(kLargeBuffer * 2, L'\0');
  ::GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size() - 2), path_.c_str());
  return NameList(buffer);
}

std::vector<std::wstring> ProfileDescription::Keys(const std::wstring& section) const {
  std::vector<wchar_t> buffer(kLargeBuffer * 2, L'\0');
  ::GetPrivateProfileStringW(section.c_str(), nullptr, L"", buffer.data(), static_cast<DWORD>(buffer.size() - 2),
                             path_.c_str());
  return NameList(buffer);
}

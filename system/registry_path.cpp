#include <windows.h>

#include <vector>

#include "common/unique_handle.h"
#include "system/install_lookup.h"
#include "system/install_rules.h"

namespace {

UniqueKey OpenMachineKey(const std::wstring& keyPath, REGSAM view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | view, &key) !=
      ERROR_SUCCESS) {
    return UniqueKey();
  }
  return UniqueKey(key);
}

}  // namespace

std::wstring ReadRegistryPath(const std::wstring& keyPath, const std::wstring& valueName) {
  // Only a key that does not open sends the read to the 32-bit view; a key
  // without the value answers for itself.
  UniqueKey key = OpenMachineKey(keyPath, KEY_WOW64_64KEY);
  if (!key) key = OpenMachineKey(keyPath, KEY_WOW64_32KEY);
  if (!key) return {};

  DWORD bytes = 0;
  if (::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  // Room for a terminating NUL that the stored data may lack; the type is
  // not looked at, so REG_EXPAND_SZ arrives unexpanded.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
  DWORD size = bytes;
  if (::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  return WithoutTrailingBackslash(buffer.data());
}

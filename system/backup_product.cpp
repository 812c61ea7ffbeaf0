#include <windows.h>

#include <string>

#include "common/text.h"
#include "common/unique_handle.h"
#include "system/install_lookup.h"
#include "system/install_rules.h"

namespace {

// The registration lives in the 32-bit view; a 64-bit build has to say so.
constexpr REGSAM kBackupAccess = KEY_READ | KEY_WOW64_32KEY;

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n,
                        nullptr, nullptr);
  return narrow;
}

// A diagnostic line on standard output, ended by CR LF. Written straight to
// the handle so that the bytes are exactly these whatever the C runtime's
// text mode does; a windowed program without redirection has no handle.
void PrintLine(const std::string& line) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  const std::string bytes = line + "\r\n";
  DWORD written = 0;
  ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

std::wstring FindBackupProductPath() {
  HKEY raw = nullptr;
  LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBackupRegistryRoot, 0, kBackupAccess, &raw);
  if (rc != ERROR_SUCCESS) {
    PrintLine("Open Key(1) Fail. Error: " + std::to_string(rc));
    return {};
  }
  UniqueKey root(raw);

  std::wstring dataName;
  for (DWORD index = 0;; ++index) {
    wchar_t name[MAX_PATH] = {};
    DWORD chars = MAX_PATH;
    if (::RegEnumKeyExW(root.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    PrintLine("SubName: " + Narrow(name));
    if (Contains(name, kBackupDataMarker)) {
      dataName = name;
      break;
    }
  }
  root.reset();
  if (dataName.empty()) {
    PrintLine("Not Found");
    return {};
  }

  const std::wstring productKey =
      std::wstring(kBackupRegistryRoot) + dataName + L'\\' + kBackupProductExe;
  rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, productKey.c_str(), 0, kBackupAccess, &raw);
  if (rc != ERROR_SUCCESS) {
    PrintLine("Open Key Fail. Error: " + std::to_string(rc));
    return {};
  }
  UniqueKey product(raw);
  // At most 259 characters; a value that does not fit reads as empty.
  wchar_t value[MAX_PATH] = {};
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (::RegQueryValueExW(product.get(), L"Path", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                         &bytes) != ERROR_SUCCESS) {
    value[0] = L'\0';
  }
  value[MAX_PATH - 1] = L'\0';
  PrintLine("PATH: " + Narrow(value));
  return value;
}

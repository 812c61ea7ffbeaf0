#include "update/version_gate.h"

#include <windows.h>

#include <string>
#include <vector>

#include "common/system_library.h"
#include "update/version_rules.h"

namespace {

using GetSizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using GetInfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  // The same text again, into the room measured for it.
  ::MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

}  // namespace

std::wstring GetFileVersionText(const std::wstring& programPath) {
  // Loaded only now, and only from the system folder: the program narrows its
  // DLL search at start, and a version.dll beside a downloaded installer must
  // never be the one that runs.
  const UniqueModule version = LoadSystemLibrary(L"version.dll");
  if (!version) return {};
  const auto getSize = SystemFunction<GetSizeFn>(version.get(), "GetFileVersionInfoSizeW");
  const auto getInfo = SystemFunction<GetInfoFn>(version.get(), "GetFileVersionInfoW");
  const auto query = SystemFunction<QueryFn>(version.get(), "VerQueryValueA");
  if (!getSize || !getInfo || !query) return {};

  DWORD ignored = 0;
  const DWORD size = getSize(programPath.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> info(size);
  if (!getInfo(programPath.c_str(), 0, size, info.data())) return {};

  void* translations = nullptr;
  UINT length = 0;
  // The first entry is a language word and a code page word.
  if (!query(info.data(), "\\VarFileInfo\\Translation", &translations, &length) ||
      length < 2 * sizeof(WORD)) {
    return {};
  }
  const WORD* first = static_cast<const WORD*>(translations);
  const std::string subBlock = FileVersionSubBlock(first[0], first[1]);

  void* value = nullptr;
  if (!query(info.data(), subBlock.c_str(), &value, &length) || value == nullptr) return {};
  char text[MAX_PATH] = {};  // at most 259 bytes survive
  const char* source = static_cast<const char*>(value);
  for (size_t i = 0; i + 1 < sizeof text && i < length && source[i] != '\0'; ++i) text[i] = source[i];
  return Widen(text);
}

GateResult CheckVersionGate(const std::wstring& exeFullPath, const std::wstring& checkVersion) {
  GateResult result;
  result.accepted = AcceptsInstalledVersion(GetFileVersionText(exeFullPath), checkVersion);
  if (!result.accepted) result.refusalMessage = VersionRefusalMessage(checkVersion);
  return result;
}

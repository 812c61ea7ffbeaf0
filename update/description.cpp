#include "update/description.h"

#include <windows.h>

namespace {

constexpr DWORD kBufferChars = MAX_PATH;  // 260: at most 259 characters arrive

int ReadProfileInt(const std::wstring& iniPath, const wchar_t* section, const wchar_t* key,
                   int fallback) {
  return static_cast<int>(::GetPrivateProfileIntW(section, key, fallback, iniPath.c_str()));
}

}  // namespace

std::wstring ReadProfileText(const std::wstring& iniPath, const wchar_t* section,
                             const wchar_t* key) {
  wchar_t buffer[kBufferChars] = {};
  ::GetPrivateProfileStringW(section, key, L"NONE", buffer, kBufferChars, iniPath.c_str());
  return buffer;
}

Description ReadDescription(const std::wstring& iniPath) {
  Description d;
  d.caption = ReadProfileText(iniPath, L"Info", L"Caption");
  d.path = ReadProfileText(iniPath, L"Info", L"Path");
  d.regKey = ReadProfileText(iniPath, L"Info", L"RegKey");
  d.isReg = ReadProfileInt(iniPath, L"Info", L"IsReg", 0);
  d.fileName = ReadProfileText(iniPath, L"Info", L"FileName");
  d.isCheckVer = ReadProfileInt(iniPath, L"Info", L"IsCheckVer", 1);
  d.checkVersion = ReadProfileText(iniPath, L"Info", L"CheckVersion");
  d.zipName = ReadProfileText(iniPath, L"Info", L"ZipName");

  for (int n = 0;; ++n) {
    const std::wstring section = L"PosRun" + std::to_wstring(n);
    RunEntry entry;
    entry.filePos = ReadProfileText(iniPath, section.c_str(), L"FilePos");
    if (entry.filePos == L"NONE") break;
    entry.fileSource = ReadProfileInt(iniPath, section.c_str(), L"FileSource", 0);
    entry.order = ReadProfileInt(iniPath, section.c_str(), L"Order", 0);
    d.runList.push_back(std::move(entry));
  }
  return d;
}

IniSource ReadIniSource(const std::wstring& iniPath) {
  return {ReadProfileText(iniPath, L"Info", L"AppName"),
          ReadProfileText(iniPath, L"Info", L"KeyName")};
}

std::wstring ReadTempInstallPath(const std::wstring& iniPath) {
  return ReadProfileText(iniPath, L"temp", L"InstallPath");
}

void WriteTempInstallPath(const std::wstring& iniPath, const std::wstring& installPath) {
  ::WritePrivateProfileStringW(L"temp", L"InstallPath", installPath.c_str(), iniPath.c_str());
}

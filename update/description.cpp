/*
 * Reads the patch description key by key through the Windows profile functions, with section, name
 * and numeric default taken from kDescriptionKeys. Text values all pass through ReadProfileText,
 * so they share one default and one length limit. The functions keep no state between calls: each
 * value is looked up in the file named by iniPath.
 */
#include "update/description.h"

#include <windows.h>

#include "common/text.h"
#include "update/description_keys.h"

namespace {

constexpr DWORD kBufferChars = MAX_PATH;  // 260: at most 259 characters arrive

// `number` matters only for run-list keys; KeySection ignores it for the others.
std::wstring ReadText(const std::wstring& iniPath, DescriptionKeyId id, size_t number = 0) {
  const DescriptionKey& key = kDescriptionKeys[id];
  return ReadProfileText(iniPath, KeySection(key, number).c_str(), key.name);
}

int ReadNumber(const std::wstring& iniPath, DescriptionKeyId id, size_t number = 0) {
  const DescriptionKey& key = kDescriptionKeys[id];
  return static_cast<int>(
      ::GetPrivateProfileIntW(KeySection(key, number).c_str(), key.name, key.numberDefault, iniPath.c_str()));
}

}  // namespace

std::wstring ReadProfileText(const std::wstring& iniPath, const wchar_t* section,
                             const wchar_t* key) {
  wchar_t buffer[kBufferChars] = {};
  ::GetPrivateProfileStringW(section, key, kTextDefault, buffer, kBufferChars, iniPath.c_str());
  return buffer;
}

Description ReadDescription(const std::wstring& iniPath) {
  Description d;
  d.caption = ReadText(iniPath, kKeyCaption);
  d.path = ReadText(iniPath, kKeyPath);
  d.regKey = ReadText(iniPath, kKeyRegKey);
  d.isReg = ReadNumber(iniPath, kKeyIsReg);
  d.fileName = ReadText(iniPath, kKeyFileName);
  d.isCheckVer = ReadNumber(iniPath, kKeyIsCheckVer);
  d.checkVersion = ReadText(iniPath, kKeyCheckVersion);
  d.zipName = ReadText(iniPath, kKeyZipName);

  for (size_t n = 0;; ++n) {
    RunEntry entry;
    entry.filePos = ReadText(iniPath, kKeyFilePos, n);
    // Compares the text, not the pointer. The first gap ends the list: with PosRun0 and PosRun2
    // but no PosRun1, only PosRun0 is kept.
    if (entry.filePos == kTextDefault) break;
    entry.fileSource = ReadNumber(iniPath, kKeyFileSource, n);
    entry.order = ReadNumber(iniPath, kKeyOrder, n);
    d.runList.push_back(std::move(entry));
  }
  return d;
}

std::wstring DescriptionFilePath(const std::wstring& templates) { return JoinPath(templates, L"info.ini"); }

IniSource ReadIniSource(const std::wstring& iniPath) {
  return {ReadText(iniPath, kKeyAppName), ReadText(iniPath, kKeyKeyName)};
}

std::wstring ReadTempInstallPath(const std::wstring& iniPath) {
  return ReadText(iniPath, kKeyTempInstallPath);
}

// Uses the same table row as ReadTempInstallPath, so the two cannot drift apart. An empty
// installPath is stored as an empty value, since c_str() is not null and the key is therefore not
// removed.
void WriteTempInstallPath(const std::wstring& iniPath, const std::wstring& installPath) {
  const DescriptionKey& key = kDescriptionKeys[kKeyTempInstallPath];
  ::WritePrivateProfileStringW(key.section, key.name, installPath.c_str(), iniPath.c_str());
}

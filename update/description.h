#pragma once
// The patch description (info.ini): section Info, the PosRun run list, and
// the install-path dialog's answer in section temp. Read through the Windows
// profile functions into 260-character buffers, so at most 259 characters of
// a value arrive.

#include <string>
#include <vector>

struct RunEntry {
  int fileSource = 0;    // 1: in the install folder; else from the patch
  int order = 0;         // 0 before the copy, 1 after, anything else both
  std::wstring filePos;  // the program's file name
};

inline bool RunsBeforeTheCopy(const RunEntry& e) { return e.order != 1; }
inline bool RunsAfterTheCopy(const RunEntry& e) { return e.order != 0; }

struct Description {
  std::wstring caption;       // Caption, default "NONE"
  std::wstring path;          // Path
  std::wstring regKey;        // RegKey
  int isReg = 0;              // IsReg, default 0
  std::wstring fileName;      // FileName
  int isCheckVer = 1;         // IsCheckVer, default 1
  std::wstring checkVersion;  // CheckVersion
  std::wstring zipName;       // ZipName
  std::vector<RunEntry> runList;
};

// Where a run writes its description and reads it back, with the
// install-path dialog's answer: "%s\info.ini" in the Common Templates folder.
std::wstring DescriptionFilePath(const std::wstring& templates);

// Keys 1 to 8 of [Info] in their order (every key through the table of
// update/description_keys.h), then the run list (PosRun0, PosRun1,
// ... up to the first whose FilePos is missing or exactly "NONE").
Description ReadDescription(const std::wstring& iniPath);

// [Info] AppName and KeyName: only for a Path that names another INI file.
struct IniSource {
  std::wstring appName;
  std::wstring keyName;
};
IniSource ReadIniSource(const std::wstring& iniPath);

// [temp] InstallPath, default "NONE": the install-path dialog's answer.
std::wstring ReadTempInstallPath(const std::wstring& iniPath);
void WriteTempInstallPath(const std::wstring& iniPath, const std::wstring& installPath);

// A profile string as the program reads every text value: default "NONE",
// 260-character buffer.
std::wstring ReadProfileText(const std::wstring& iniPath, const wchar_t* section,
                             const wchar_t* key);

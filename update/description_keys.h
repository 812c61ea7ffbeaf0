#pragma once
// Every key that a run reads from its patch description, in one table. The
// description reader names its keys only through this table, the pack tool's
// explanation walks it, and a test holds the author's guide
// (docs/authoring.md) to it.

#include <cstddef>
#include <string>

enum class KeyKind {
  kText,    // profile string, default "NONE", at most 259 characters arrive
  kNumber,  // profile integer
};

struct DescriptionKey {
  const wchar_t* section;  // "Info", "PosRun" (numbered: PosRun0, PosRun1, ...) or "temp"
  bool numbered;           // the section name takes the entry's number
  const wchar_t* name;
  KeyKind kind;
  int numberDefault;       // for kNumber
};

// Positions in the table, in the order a run reads the keys.
enum DescriptionKeyId : size_t {
  kKeyCaption,
  kKeyPath,
  kKeyRegKey,
  kKeyIsReg,
  kKeyFileName,
  kKeyIsCheckVer,
  kKeyCheckVersion,
  kKeyZipName,
  kKeyFilePos,
  kKeyFileSource,
  kKeyOrder,
  kKeyAppName,          // only when Path names another INI file
  kKeyKeyName,          // only when Path names another INI file
  kKeyTempInstallPath,  // only when Path is "?": the install-path dialog's answer
  kDescriptionKeyCount
};

extern const DescriptionKey kDescriptionKeys[kDescriptionKeyCount];

// The default of a text key.
extern const wchar_t kTextDefault[];  // "NONE"

// "PosRun" followed by the entry's number.
extern const wchar_t kRunSectionPrefix[];

// The section of run entry n: "PosRun0", "PosRun1", ...
std::wstring RunSectionName(size_t n);
// The section a key lies in: its table section, numbered for run entries.
std::wstring KeySection(const DescriptionKey& key, size_t number = 0);

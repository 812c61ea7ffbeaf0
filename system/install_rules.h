#pragma once
// Pure rules of the install-folder lookup: which source decides, and how its
// answer is normalised. Every comparison is exact and case-sensitive.

#include <string>

enum class InstallSource {
  kBackupProduct,  // FileName is the backup product's executable
  kAskUser,        // Path is "?": the install-path dialog
  kRegistry,       // IsReg nonzero: Path is a key, RegKey a value name
  kOtherIni,       // Path contains ".ini": a key of another INI file
  kPlainPath,      // Path is the install folder itself
};

// The first test that holds decides, in the order of the enumeration.
InstallSource ChooseInstallSource(const std::wstring& fileName, const std::wstring& path, int isReg);

// Removes one trailing backslash, if there is one.
std::wstring WithoutTrailingBackslash(const std::wstring& path);

// One trailing backslash removed; then a text holding ".exe" or ".EXE"
// anywhere is cut at its last backslash (empty when it has none).
std::wstring NormaliseInstallPath(const std::wstring& path);

// The backup product's fixed names.
extern const wchar_t kBackupProductExe[];     // "OrvVaultDesk.exe"
extern const wchar_t kBackupRegistryRoot[];   // ends in "R:\"
extern const wchar_t kBackupDataMarker[];     // "-Data"
// The backup product's well-known folders, in the order they are tried after
// its registration: each counts only when it holds kBackupProductExe.
inline constexpr size_t kBackupFolderCount = 2;
extern const wchar_t* const kBackupFolders[kBackupFolderCount];

/*
 * Picks the source of an install folder through a chain of early returns, and trims a path down to
 * its folder.
 */
#include "system/install_rules.h"

#include "common/text.h"

const wchar_t kBackupProductExe[] = L"OrvVaultDesk.exe";
// The trailing backslash lets FindBackupProductPath append the subkey name directly.
const wchar_t kBackupRegistryRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\R:\\";
const wchar_t kBackupDataMarker[] = L"-Data";
const wchar_t* const kBackupFolders[kBackupFolderCount] = {L"C:\\Program Files (x86)\\Strongroom",
                                                           L"C:\\Program Files\\Strongroom"};

// Order matters: "?" asks the user even when isReg is nonzero, and isReg outranks ".ini" in the
// path.
InstallSource ChooseInstallSource(const std::wstring& fileName, const std::wstring& path, int isReg) {
  if (fileName == kBackupProductExe) return InstallSource::kBackupProduct;
  if (path == L"?") return InstallSource::kAskUser;
  if (isReg != 0) return InstallSource::kRegistry;
  if (Contains(path, L".ini")) return InstallSource::kOtherIni;
  return InstallSource::kPlainPath;
}

std::wstring WithoutTrailingBackslash(const std::wstring& path) {
  if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}

// The backslash goes first: "C:\App\a.exe\" becomes "C:\App\a.exe", then "C:\App".
std::wstring NormaliseInstallPath(const std::wstring& path) {
  const std::wstring trimmed = WithoutTrailingBackslash(path);
  if (Contains(trimmed, L".exe") || Contains(trimmed, L".EXE")) return BeforeLastBackslash(trimmed);
  return trimmed;
}

#include "app/install_folder.h"

#include <windows.h>
#include <shlwapi.h>

#include "common/text.h"
#include "system/install_lookup.h"
#include "system/install_rules.h"
#include "update/install_location.h"

namespace {

// The registration first, then the two well-known folders, each proven by
// the product's executable inside it.
std::wstring BackupProductFolder() {
  std::wstring folder = FindBackupProductPath();
  if (!folder.empty()) return folder;
  for (const wchar_t* fixed : kBackupFolders) {
    if (::PathFileExistsW(JoinPath(fixed, kBackupProductExe).c_str())) return fixed;
  }
  return {};
}

// The text of a source that needs the machine.
std::wstring LookUp(InstallSource source, const Description& d, const std::wstring& descriptionPath,
                    const std::function<void()>& askUser) {
  switch (source) {
    case InstallSource::kBackupProduct:
      return BackupProductFolder();
    case InstallSource::kAskUser:
      // The dialog leaves its answer in [temp] only when the user confirmed
      // an existing folder; otherwise the read gives "NONE".
      if (askUser) askUser();
      return ReadTempInstallPath(descriptionPath);
    case InstallSource::kRegistry:
      return ReadRegistryPath(d.path, d.regKey);
    case InstallSource::kOtherIni: {
      const IniSource ini = ReadIniSource(descriptionPath);
      return ReadProfileText(d.path, ini.appName.c_str(), ini.keyName.c_str());
    }
    case InstallSource::kPlainPath:
      break;  // never asked: a fixed folder is Path itself
  }
  return {};
}

}  // namespace

InstallLocation ResolveInstallFolder(const Description& d, const std::wstring& descriptionPath,
                                     const std::function<void()>& askUser) {
  return LocateInstallFolder(
      d, [&](InstallSource source) { return LookUp(source, d, descriptionPath, askUser); });
}

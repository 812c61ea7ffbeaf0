/*
 * Picks the source once, normalises the folder it gives and builds the program's full path from
 * that normalised folder; `lookUp` is not called for a plain path.
 */
#include "update/install_location.h"

#include "common/text.h"

InstallLocation LocateInstallFolder(const Description& d,
                                    const std::function<std::wstring(InstallSource)>& lookUp) {
  const InstallSource source = ChooseInstallSource(d.fileName, d.path, d.isReg);
  InstallLocation location;
  location.installPath = NormaliseInstallPath(source == InstallSource::kPlainPath ? d.path : lookUp(source));
  location.exeFullPath = JoinPath(location.installPath, d.fileName);
  return location;
}

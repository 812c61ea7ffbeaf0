#include "app/system_update_ops.h"

#include <shlwapi.h>

#include "app/get_path_dialog.h"
#include "app/special_folders.h"
#include "container/payload_export.h"
#include "container/resource_export.h"
#include "container/zip_extract.h"
#include "resource.h"
#include "system/archive_install.h"
#include "system/folder_tree.h"
#include "system/install_lookup.h"
#include "system/program_shutdown.h"
#include "update/description.h"
#include "update/version_gate.h"

// The member functions share their names with the free routines they call:
// the free ones are named from the global scope.

std::wstring SystemUpdateOps::CommonTemplatesFolder() { return ::CommonTemplatesFolder(); }
std::wstring SystemUpdateOps::WindowsFolder() { return ::WindowsFolder(); }
std::wstring SystemUpdateOps::OwnProgramPath() { return ::OwnProgramPath(); }

uint32_t SystemUpdateOps::ExportDescription(const std::wstring& path) {
  return ::ExportResourceToFile(L"INI", path, IDR_DESCRIPTION);
}

Description SystemUpdateOps::ReadDescription(const std::wstring& path) {
  return ::ReadDescription(path);
}

InstallLocation SystemUpdateOps::ResolveInstallFolder(const Description& d,
                                                      const std::wstring& descriptionPath) {
  const HWND owner = progressDialog_;
  return ::ResolveInstallFolder(d, descriptionPath, [owner] { CGetPathDialog(owner).DoModal(); });
}

bool SystemUpdateOps::PathExists(const std::wstring& path) {
  return ::PathFileExistsW(path.c_str()) != FALSE;
}

void SystemUpdateOps::DeleteFile(const std::wstring& path) { ::DeleteFileW(path.c_str()); }

void SystemUpdateOps::StopHaldenPrograms() { ::StopHaldenPrograms(); }
void SystemUpdateOps::StopPylonPrograms() { ::StopPylonPrograms(); }

GateResult SystemUpdateOps::CheckVersionGate(const std::wstring& exeFullPath,
                                             const std::wstring& checkVersion) {
  return ::CheckVersionGate(exeFullPath, checkVersion);
}

uint32_t SystemUpdateOps::ExportDataToExe(const std::wstring& target, const std::wstring& source) {
  return ::ExportDataToExe(target, source);
}

int SystemUpdateOps::ExtractZipFile(const std::wstring& archive, const std::wstring& folder,
                                    const std::vector<std::wstring>& held, const std::wstring& deltaFolder,
                                    const std::wstring& baseFolder, std::wstring* failedFile) {
  held_.reset();
  return ::ExtractZipFile(archive, folder, held, &held_, {deltaFolder, baseFolder}, failedFile);
}

void SystemUpdateOps::CloseArchive() { held_.reset(); }

std::wstring SystemUpdateOps::FindFileInTree(const std::wstring& folder, const std::wstring& name) {
  return ::FindFileInTree(folder, name);
}

int SystemUpdateOps::RunHiddenAndWait(const std::wstring& commandLine) {
  return ::RunHiddenAndWait(commandLine);
}

void SystemUpdateOps::Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }

uint32_t SystemUpdateOps::CopyFolderTree(RunHost& host, const std::wstring& from,
                                         const std::wstring& to) {
  if (held_ && held_->HeldFolderNamed(from) >= 0) return ::InstallHeldFolder(host, *held_, from, to);
  return ::CopyFolderTree(host, from, to);
}

void SystemUpdateOps::DeleteFolderTree(const std::wstring& folder) { ::DeleteFolderTree(folder); }

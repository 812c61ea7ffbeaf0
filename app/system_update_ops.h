#pragma once
// The real operations of a patch run: this machine's places and files, and
// the container, target-system and version-gate parts.

#include <windows.h>
// windows.h maps DeleteFile to DeleteFileW; the run's operation keeps its
// own name (the Windows call is spelled DeleteFileW where it is meant).
#undef DeleteFile

#include "common/unique_handle.h"
#include "update/update_ops.h"

class SystemUpdateOps : public UpdateOps {
 public:
  // progressDialog owns the install-path dialog when the run must ask.
  explicit SystemUpdateOps(HWND progressDialog) : progressDialog_(progressDialog) {}

  std::wstring CommonTemplatesFolder() override;
  std::wstring WindowsFolder() override;
  std::wstring OwnProgramPath() override;

  SignatureOutcome CheckOwnSignature(const std::wstring& program) override;
  PhaseResult ExportDescription(const std::wstring& path) override;
  Description ReadDescription(const std::wstring& path) override;
  InstallLocation ResolveInstallFolder(const Description& d,
                                       const std::wstring& descriptionPath) override;

  bool PathExists(const std::wstring& path) override;
  void DeleteFile(const std::wstring& path) override;

  void StopHaldenPrograms() override;
  void StopPylonPrograms() override;
  GateResult CheckVersionGate(const std::wstring& exeFullPath,
                              const std::wstring& checkVersion) override;

  PhaseResult ExportDataToExe(const std::wstring& target, const std::wstring& source) override;
  PhaseResult ExtractZipFile(const std::wstring& archive, const std::wstring& folder,
                             const std::vector<std::wstring>& held, const std::wstring& deltaFolder,
                             const std::wstring& baseFolder, std::unique_ptr<HeldFiles>* heldFiles) override;

  std::wstring FindFileInTree(const std::wstring& folder, const std::wstring& name) override;
  int RunHiddenAndWait(const std::wstring& commandLine) override;
  void Sleep(unsigned milliseconds) override;
  PhaseResult RepairInterruptedCopy(const std::wstring& installFolder) override;
  std::unique_ptr<FileStaging> StartStaging(const std::wstring& installFolder) override;
  PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to, FileStaging& staging) override;
  void DeleteFolderTree(const std::wstring& folder) override;

 private:
  HWND progressDialog_;
  UniqueFile ownProgram_;  // the program's own file, from the signature check on
  std::wstring ownProgramPath_;
};

#pragma once
// The operations of the other parts of the program as the update driver sees
// them. The program wires in the real ones; tests substitute fakes.

#include <memory>
#include <string>
#include <vector>

#include "common/phase_result.h"

#include "update/description.h"
#include "update/run_types.h"

class RunHost;

class UpdateOps {
 public:
  virtual ~UpdateOps() = default;

  // Places; each empty when this machine cannot say.
  virtual std::wstring CommonTemplatesFolder() = 0;
  virtual std::wstring WindowsFolder() = 0;
  virtual std::wstring OwnProgramPath() = 0;

  // The program file's own code signature: a failure when the file carries
  // one that does not match it (or cannot be read), with the trace line
  // that names the signer.
  virtual SignatureOutcome CheckOwnSignature(const std::wstring& program) = 0;

  // Description resource "INI"/129 to a file.
  virtual PhaseResult ExportDescription(const std::wstring& path) = 0;
  virtual Description ReadDescription(const std::wstring& path) = 0;
  // May show the install-path dialog over the host.
  virtual InstallLocation ResolveInstallFolder(const Description& d,
                                               const std::wstring& descriptionPath) = 0;

  // Files.
  virtual bool PathExists(const std::wstring& path) = 0;
  virtual void DeleteFile(const std::wstring& path) = 0;

  // Target system.
  virtual void StopHaldenPrograms() = 0;
  virtual void StopPylonPrograms() = 0;
  virtual GateResult CheckVersionGate(const std::wstring& exeFullPath,
                                      const std::wstring& checkVersion) = 0;

  // Container. A failed export carries ExportDataToExe's Windows error.
  virtual PhaseResult ExportDataToExe(const std::wstring& target, const std::wstring& source) = 0;
  // Unpacks the archive into the folder, or fails on the first entry that
  // it refuses or cannot make (the result names the entry and the cause,
  // or the Windows error and the file). The files that would land below
  // the `held` folders may stay in the archive instead, checked: then
  // `*heldFiles` receives them, to be installed from there. A delta entry
  // that unpacks below `deltaFolder` is made from its base at the same place
  // below `baseFolder`; when one fails, the result's `where` names its base.
  virtual PhaseResult ExtractZipFile(const std::wstring& archive, const std::wstring& folder,
                                     const std::vector<std::wstring>& held, const std::wstring& deltaFolder,
                                     const std::wstring& baseFolder, std::unique_ptr<HeldFiles>* heldFiles) = 0;

  // Programs and files.
  virtual std::wstring FindFileInTree(const std::wstring& folder, const std::wstring& name) = 0;
  virtual int RunHiddenAndWait(const std::wstring& commandLine) = 0;
  virtual void Sleep(unsigned milliseconds) = 0;
  // Puts right what a run killed during its copy left in the install
  // folder (the product as it was, or the copy finished); a failure names
  // the file that could not be put right.
  virtual PhaseResult RepairInterruptedCopy(const std::wstring& installFolder) = 0;
  // The staging of this run's copies, its journal kept in the install folder.
  virtual std::unique_ptr<FileStaging> StartStaging(const std::wstring& installFolder) = 0;
  // Stages a folder's tree for `to`. Stops at the first failure, which the
  // driver reports.
  virtual PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to, FileStaging& staging) = 0;
  virtual void DeleteFolderTree(const std::wstring& folder) = 0;
};

// Carries out one patch run on the host, start to end. Returns when the run
// is over; every outcome but an interactive success ends the host. Whatever
// an operation throws stays inside: the run is then reported as a failed
// update (record code 6, or the failure message) and the host is ended with
// 6, unless the run had ended it already.
void RunUpdate(RunHost& host, UpdateOps& ops) noexcept;

/*
 * Carries out the operations of a patch run on the real machine, mostly by handing each call to
 * the free routine of the same name. Some state links the calls: CheckOwnSignature opens the
 * program's file and keeps the handle and path, and ExportDataToExe later reads through that
 * handle. StartStaging makes the staging object that CopyFolderTree and a held archive's Install
 * expect back. ExtractZipFile wraps an archive that stays open, so that its folders can be
 * installed later.
 */
#include "app/system_update_ops.h"

#include <shlwapi.h>

#include "app/get_path_dialog.h"
#include "app/install_folder.h"
#include "app/special_folders.h"
#include "container/held_archive.h"
#include "container/payload_export.h"
#include "container/resource_export.h"
#include "container/signature_check.h"
#include "container/zip_extract.h"
#include "resource.h"
#include "system/archive_install.h"
#include "system/folder_tree.h"
#include "system/program_shutdown.h"
#include "system/staged_copy.h"
#include "update/description.h"
#include "update/result_log.h"
#include "update/version_gate.h"

// The member functions share their names with the free routines they call:
// the free ones are named from the global scope.

namespace {

// The run's staging as the driver holds it. The only FileStaging that these
// operations make, so the copies below can reach the staging they were
// handed.
class SystemStaging : public FileStaging {
 public:
  explicit SystemStaging(const std::wstring& installFolder) : copy(installFolder) {}
  PhaseResult Commit() override { return copy.Commit(); }
  StagedCopy copy;
};

// The cast is not checked at run time: a FileStaging of another class here would be undefined
// behaviour. Pass only what StartStaging returned.
StagedCopy& StagingOf(FileStaging& staging) { return static_cast<SystemStaging&>(staging).copy; }

// The held archive as the driver holds it.
class HeldArchiveFiles : public HeldFiles {
 public:
  explicit HeldArchiveFiles(std::unique_ptr<HeldArchive> archive) : archive_(std::move(archive)) {}
  // The lookup gives an index, so 0 is a match and only a negative number means that the folder is
  // not held.
  bool Holds(const std::wstring& folder) const override { return archive_->HeldFolderNamed(folder) >= 0; }
  PhaseResult Install(const std::wstring& folder, const std::wstring& to, FileStaging& staging) override {
    return ::InstallHeldFolder(*archive_, folder, to, StagingOf(staging));
  }

 private:
  std::unique_ptr<HeldArchive> archive_;
};

}  // namespace

// Without the leading :: the name would find the member itself, and the call would recurse without
// end.
std::wstring SystemUpdateOps::CommonTemplatesFolder() { return ::CommonTemplatesFolder(); }
std::wstring SystemUpdateOps::WindowsFolder() { return ::WindowsFolder(); }
std::wstring SystemUpdateOps::OwnProgramPath() { return ::OwnProgramPath(); }

SignatureOutcome SystemUpdateOps::CheckOwnSignature(const std::wstring& program) {
  // Held for the rest of the run: the payload is copied out through this
  // handle, so it comes from the file that was checked, and nobody can
  // change or replace that file meanwhile.
  const HANDLE file = ::CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // Taken at once, before another Windows call can replace it; 0 when the file was opened.
  const DWORD openError = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  ownProgram_.reset(file);
  // Kept so that ExportDataToExe can tell whether its source is the file checked here.
  ownProgramPath_ = program;
  const SignatureCheck check = ::CheckOwnProgramSignature(ownProgram_.get(), program, openError);
  // Starts as done; only a verdict that stops the run turns the result into a failure. The trace
  // text and the payload rule are filled in either way.
  SignatureOutcome outcome{PhaseResult::Done(), SignatureTraceText(check), InstallsOnlyOwnPayload(check.verdict)};
  // The record says why in words, with Windows' error where it gave one.
  if (StopsTheRun(check.verdict)) {
    // A result of 0 means there is no Windows error to explain, so the mismatch text stands alone,
    // without the colon.
    outcome.result = PhaseResult::FailedBecause(
        check.result != 0 ? MismatchText(check) + L": " + ErrorDetailText(check.result) : MismatchText(check));
  }
  return outcome;
}

PhaseResult SystemUpdateOps::ExportDescription(const std::wstring& path) {
  return ::ExportResourceToFile(L"INI", path, IDR_DESCRIPTION);
}

Description SystemUpdateOps::ReadDescription(const std::wstring& path) {
  return ::ReadDescription(path);
}

InstallLocation SystemUpdateOps::ResolveInstallFolder(const Description& d,
                                                      const std::wstring& descriptionPath) {
  const HWND owner = progressDialog_;
  // descriptionPath is captured by reference, so the callback must not be kept beyond this call.
  // The dialog's end code is not used: the answer is read back from the description file, where a
  // cancel has written nothing.
  return ::ResolveInstallFolder(d, descriptionPath,
                                [owner, &descriptionPath] { CGetPathDialog(owner, descriptionPath).DoModal(); });
}

bool SystemUpdateOps::PathExists(const std::wstring& path) {
  return ::PathFileExistsW(path.c_str()) != FALSE;
}

// The outcome is dropped: a caller that must know whether the file is gone has to ask PathExists.
void SystemUpdateOps::DeleteFile(const std::wstring& path) { ::DeleteFileW(path.c_str()); }

void SystemUpdateOps::StopHaldenPrograms() { ::StopHaldenPrograms(); }
void SystemUpdateOps::StopPylonPrograms() { ::StopPylonPrograms(); }

GateResult SystemUpdateOps::CheckVersionGate(const std::wstring& exeFullPath,
                                             const std::wstring& checkVersion) {
  return ::CheckVersionGate(exeFullPath, checkVersion);
}

PhaseResult SystemUpdateOps::ExportDataToExe(const std::wstring& target, const std::wstring& source) {
  // The paths are compared exactly, letter case included. The same file spelled another way goes
  // to the overload without the handle, so the caller should pass the path it gave to
  // CheckOwnSignature.
  if (ownProgram_ && source == ownProgramPath_) return ::ExportDataToExe(target, ownProgram_.get(), source);
  return ::ExportDataToExe(target, source);
}

PhaseResult SystemUpdateOps::ExtractZipFile(const std::wstring& archive, const std::wstring& folder,
                                            const std::vector<std::wstring>& held, const std::wstring& deltaFolder,
                                            const std::wstring& baseFolder, std::unique_ptr<HeldFiles>* heldFiles) {
  // The caller's pointer is set only when an archive comes back, and otherwise keeps its value.
  // That is separate from the returned result, so the caller must test both.
  std::unique_ptr<HeldArchive> heldArchive;
  const PhaseResult unpacked = ::ExtractZipFile(archive, folder, held, &heldArchive, {deltaFolder, baseFolder});
  if (heldArchive) *heldFiles = std::make_unique<HeldArchiveFiles>(std::move(heldArchive));
  return unpacked;
}

std::wstring SystemUpdateOps::FindFileInTree(const std::wstring& folder, const std::wstring& name) {
  return ::FindFileInTree(folder, name);
}

int SystemUpdateOps::RunHiddenAndWait(const std::wstring& commandLine) {
  return ::RunHiddenAndWait(commandLine);
}

void SystemUpdateOps::Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }

PhaseResult SystemUpdateOps::RepairInterruptedCopy(const std::wstring& installFolder) {
  return ::RepairInterruptedCopy(installFolder);
}

std::unique_ptr<FileStaging> SystemUpdateOps::StartStaging(const std::wstring& installFolder) {
  // The caller owns the staging and must keep it alive until its Commit; the copies made for one
  // run need this same object.
  return std::make_unique<SystemStaging>(installFolder);
}

PhaseResult SystemUpdateOps::CopyFolderTree(const std::wstring& from, const std::wstring& to, FileStaging& staging) {
  return ::CopyFolderTree(from, to, StagingOf(staging));
}

void SystemUpdateOps::DeleteFolderTree(const std::wstring& folder) { ::DeleteFolderTree(folder); }

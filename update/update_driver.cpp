// The spine of a patch run: the phases in their order, each a call to the
// operation that carries it out, then cleanup and report.

#include "common/text.h"
#include "common/trace.h"
#include "update/ending_host.h"
#include "update/outcome.h"
#include "update/payload_folders.h"
#include "update/report.h"
#include "update/result_log.h"
#include "update/run_host.h"
#include "update/update_ops.h"
#include "update/zip_name_rules.h"

namespace {

// Reports a run that could not update, as a failed copy is reported, so that
// a silent caller never reads an earlier run's record as this run's result.
void ReportUpdateFailure(RunHost& host, UpdateOps& ops, const PhaseResult& failure) {
  ReportOutcome(host, UpdateFailureMessage(LastComponent(ops.OwnProgramPath())), kOutcomeUpdateFailed,
                {failure.where, failure.error});
}

// After a fault that escaped a phase, nothing the run holds can be trusted:
// the run is reported as failed and ended, unless it had ended already. The
// report is best effort; the end is not.
void EndAfterFault(EndingHost& host, UpdateOps& ops) noexcept {
  if (host.Ended()) return;
  try {
    ReportUpdateFailure(host, ops, PhaseResult::Failed(0));
  } catch (...) {
  }
  try {
    host.End(kOutcomeUpdateFailed);
  } catch (...) {
  }
}

class UpdateRun {
 public:
  UpdateRun(RunHost& host, UpdateOps& ops) : host_(host), ops_(ops) {}

  void Run() {
    ReadTheDescription();
    FindTheInstallFolder();
    ops_.DeleteFile(descriptionPath_);
    windowsFolder_ = ops_.WindowsFolder();
    host_.StartProgress();

    if (!InstallFolderPresent()) return End(kOutcomeInstallFolderMissing);
    StopProductPrograms();
    host_.StepProgress();
    if (!VersionAccepted()) return End(kOutcomeVersionRefused);
    host_.StepProgress();
    if (const PhaseResult exported = ExportArchive(); !exported.done) return FailUpdate(exported);
    host_.StepProgress();
    if (const PhaseResult unpacked = UnpackArchive(); !unpacked.done) return FailUpdate(unpacked);
    host_.StepProgress();
    RunPrograms(RunsBeforeTheCopy);
    const bool copied = CopyFolder(kWindowsFilesFolder, windowsFolder_, L"Vesk : Copy Windows failed") &&
                        CopyFolder(kProductFilesFolder, location_.installPath, L"Vesk : Copy QX-Folder");
    held_.reset();  // nothing more is read from the archive
    if (!copied) {
      CleanUp();
      return End(kOutcomeUpdateFailed);
    }
    host_.StepProgress();
    RunPrograms(RunsAfterTheCopy);
    host_.StepProgress();
    CleanUp();
    host_.StepProgress();
    Succeed();
  }

 private:
  void ReadTheDescription() {
    templates_ = ops_.CommonTemplatesFolder();
    descriptionPath_ = JoinPath(templates_, L"info.ini");
    // A description that could not be written reads as its defaults: the
    // phases that follow decide on those.
    ops_.ExportDescription(descriptionPath_);
    d_ = ops_.ReadDescription(descriptionPath_);
    host_.SetCaption(d_.caption);
    host_.SetCheckVersion(d_.isCheckVer);
    TraceLine(L"Vesk : InstallFile = " + d_.path);
  }

  void FindTheInstallFolder() {
    location_ = ops_.ResolveInstallFolder(d_, descriptionPath_);
    TraceLine(L"Vesk : InstallPath = " + location_.installPath);
    TraceLine(L"Vesk : ExeFullPath = " + location_.exeFullPath);
  }

  bool InstallFolderPresent() {
    if (!location_.installPath.empty() && ops_.PathExists(location_.installPath)) return true;
    TraceLine(L"Vesk : Cann't find the software!");
    ReportOutcome(host_, kNotFoundText, kOutcomeInstallFolderMissing);
    return false;
  }

  void StopProductPrograms() {
    if (Contains(location_.installPath, L"Halden")) ops_.StopHaldenPrograms();
    if (Contains(location_.exeFullPath, L"Pylon")) ops_.StopPylonPrograms();
  }

  bool VersionAccepted() {
    if (host_.CheckVersion() == 0) return true;
    const GateResult gate = ops_.CheckVersionGate(location_.exeFullPath, d_.checkVersion);
    if (gate.accepted) return true;
    ReportOutcome(host_, gate.refusalMessage, kOutcomeVersionRefused);
    return false;
  }

  // Copies the payload out of the program file; when that fails, an archive
  // of the same name beside the program serves. A failure carries the
  // export's error.
  PhaseResult ExportArchive() {
    if (!IsSafeZipName(d_.zipName)) return PhaseResult::Failed(0);
    archive_ = ArchiveCopyPath();
    TraceLine(L"Vesk : " + archive_);
    const std::wstring ownPath = ops_.OwnProgramPath();
    TraceLine(L"Vesk : ExportDataToExe 1");
    const PhaseResult exported = ops_.ExportDataToExe(archive_, ownPath);
    TraceLine(L"Vesk : ExportDataToExe 2, dwRtn = " + std::to_wstring(static_cast<int32_t>(exported.error)));
    if (exported.done) return exported;
    TraceLine(L"Vesk : ExportDataToExe failed!");
    archive_ = JoinPath(BeforeLastBackslash(ownPath), d_.zipName + L".zip");
    if (ops_.PathExists(archive_)) return PhaseResult::Done();
    CleanUp();  // what the failed export left behind
    return exported;
  }

  PhaseResult UnpackArchive() {
    TraceLine(L"Vesk : ExtractZipFile 1");
    const PhaseResult unpacked = ops_.ExtractZipFile(archive_, templates_, FoldersToHold(), &held_);
    TraceLine(L"Vesk : ExtractZipFile 2");
    if (!unpacked.done) CleanUp();
    return unpacked;
  }

  // The folders to copy may have their files go straight from the archive to
  // their places (written once instead of unpacked and copied) when nothing
  // can look at them in the work folder meanwhile: no program of the run
  // list runs before the copy or from the work folder, and no work folder of
  // an earlier run holds files that the copy would take as well.
  std::vector<std::wstring> FoldersToHold() {
    for (const RunEntry& entry : d_.runList) {
      if (RunsBeforeTheCopy(entry) || entry.fileSource != 1) return {};
    }
    if (ops_.PathExists(WorkFolder())) return {};
    return {JoinPath(WorkFolder(), kWindowsFilesFolder), JoinPath(WorkFolder(), kProductFilesFolder)};
  }

  // Order values: 0 runs before the copy only, 1 after only, others both.
  void RunPrograms(bool (*runsNow)(const RunEntry&)) {
    for (size_t i = 0; i < d_.runList.size(); ++i) {
      const RunEntry& entry = d_.runList[i];
      if (!runsNow(entry)) continue;
      ops_.RunHiddenAndWait(L"\"" + ProgramPath(i, entry) + L"\"");
      ops_.Sleep(200);
    }
  }

  std::wstring ProgramPath(size_t index, const RunEntry& entry) {
    if (entry.fileSource != 1) {
      return JoinPath(JoinPath(JoinPath(WorkFolder(), kRunProgramsFolder), std::to_wstring(index)),
                      entry.filePos);
    }
    const std::wstring direct = JoinPath(location_.installPath, entry.filePos);
    if (ops_.PathExists(direct)) return direct;
    return ops_.FindFileInTree(location_.installPath, entry.filePos);
  }

  // Copies one folder of the work folder, if the payload has it: from the
  // archive when the unpacking held its files there, else from the work
  // folder. A failure is reported here, naming what could not be written.
  bool CopyFolder(const wchar_t* name, const std::wstring& into, const wchar_t* failureTrace) {
    const std::wstring from = JoinPath(WorkFolder(), name);
    TraceLine(L"Vesk : " + from);
    if (!ops_.PathExists(from)) return true;
    const PhaseResult copied =
        held_ && held_->Holds(from) ? held_->Install(from, into) : ops_.CopyFolderTree(from, into);
    if (copied.done) return true;
    ReportUpdateFailure(host_, ops_, copied);
    TraceLine(failureTrace);
    return false;
  }

  void CleanUp() {
    if (!IsSafeZipName(d_.zipName)) return;
    ops_.DeleteFile(ArchiveCopyPath());
    ops_.DeleteFolderTree(WorkFolder());
  }

  void FailUpdate(const PhaseResult& failure) {
    ReportUpdateFailure(host_, ops_, failure);
    End(kOutcomeUpdateFailed);
  }

  void Succeed() {
    host_.ShowSuccess();
    if (!host_.IsSilent()) return;  // the user ends the dialog with OK
    WriteResultRecord(host_.LogPath(), kSuccessText, L"0");  // no failure's detail stays
    End(kOutcomeSuccess);
  }

  void End(int code) { host_.End(code); }

  std::wstring ArchiveCopyPath() const { return JoinPath(templates_, d_.zipName + L".zip"); }
  std::wstring WorkFolder() const { return JoinPath(templates_, d_.zipName); }

  RunHost& host_;
  UpdateOps& ops_;
  std::wstring templates_;
  std::wstring descriptionPath_;
  std::wstring windowsFolder_;
  Description d_;
  InstallLocation location_;
  std::wstring archive_;
  std::unique_ptr<HeldFiles> held_;  // from the unpacking until the copies are over
};

}  // namespace

void RunUpdate(RunHost& host, UpdateOps& ops) noexcept {
  EndingHost ending(host);
  try {
    UpdateRun(ending, ops).Run();
  } catch (...) {
    EndAfterFault(ending, ops);
  }
}

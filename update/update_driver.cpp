// The spine of a patch run: the phases in their order, each a call to the
// operation that carries it out, then cleanup and report.

#include "common/same_path.h"
#include "common/text.h"
#include "common/trace.h"
#include "update/ending_host.h"
#include "update/outcome.h"
#include "update/report.h"
#include "update/result_log.h"
#include "update/run_host.h"
#include "update/run_plan.h"
#include "update/update_ops.h"

namespace {

// Reports a run that could not update, as a failed copy is reported, so that
// a silent caller never reads an earlier run's record as this run's result.
void ReportUpdateFailure(RunHost& host, UpdateOps& ops, const PhaseResult& failure) {
  ReportOutcome(host, UpdateFailureMessage(LastComponent(ops.OwnProgramPath())), kOutcomeUpdateFailed,
                {failure.where, failure.error, failure.cause});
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
    if (const PhaseResult checked = CheckTheSignature(); !checked.done) return FailUpdate(checked);
    if (const PhaseResult read = ReadTheDescription(); !read.done) return FailUpdate(read);
    FindTheInstallFolder();
    // Not read again from here; a file that cannot go is replaced by the
    // next run's export, or fails it.
    ops_.DeleteFile(descriptionPath_);
    PlanTheRun();
    host_.StartProgress();

    if (!InstallFolderPresent()) return End(kOutcomeInstallFolderMissing);
    StopProductPrograms();
    host_.StepProgress(RunStep::kProgramsStopped);
    if (const PhaseResult repaired = RepairAnInterruptedCopy(); !repaired.done) return FailUpdate(repaired);
    if (!VersionAccepted()) return End(kOutcomeVersionRefused);
    host_.StepProgress(RunStep::kVersionChecked);
    if (const PhaseResult exported = ExportArchive(); !exported.done) return FailUpdate(exported);
    host_.StepProgress(RunStep::kArchiveExported);
    if (const PhaseResult unpacked = UnpackArchive(); !unpacked.done) return FailUpdate(unpacked);
    host_.StepProgress(RunStep::kArchiveUnpacked);
    RunPrograms(plan_.before);
    const bool copied = CopyFolders();
    held_.reset();  // nothing more is read from the archive
    if (!copied) {
      CleanUp();
      return End(kOutcomeUpdateFailed);
    }
    host_.StepProgress(RunStep::kFoldersCopied);
    RunPrograms(plan_.after);
    host_.StepProgress(RunStep::kProgramsRunAfter);
    CleanUp();
    host_.StepProgress(RunStep::kCleanedUp);
    Succeed();
  }

 private:
  // A signed program must be the file its signer signed before anything it
  // carries is used: the description decides where the product is looked
  // for and which programs are stopped and run, as much as the payload
  // decides what is installed.
  PhaseResult CheckTheSignature() {
    const SignatureOutcome signature = ops_.CheckOwnSignature(ops_.OwnProgramPath());
    TraceLine(L"Vesk : " + signature.trace);
    ownPayloadOnly_ = signature.ownPayloadOnly;
    return signature.result;
  }

  PhaseResult ReadTheDescription() {
    templates_ = ops_.CommonTemplatesFolder();
    // Every place of the run lies in it: without it the work folder would
    // land on a drive's root, which the cleanup deletes. Nothing is written
    // or deleted then.
    if (templates_.empty()) return PhaseResult::FailedBecause(L"the Common Templates folder cannot be found");
    descriptionPath_ = DescriptionFilePath(templates_);
    // A description that could not be written is never read: an older one
    // could stand in its place. What the export left of it goes.
    if (const PhaseResult exported = ops_.ExportDescription(descriptionPath_); !exported.done) {
      ops_.DeleteFile(descriptionPath_);
      return exported;
    }
    d_ = ops_.ReadDescription(descriptionPath_);
    host_.SetCaption(d_.caption);
    host_.SetCheckVersion(d_.isCheckVer);
    TraceLine(L"Vesk : InstallFile = " + d_.path);
    return PhaseResult::Done();
  }

  void FindTheInstallFolder() {
    location_ = ops_.ResolveInstallFolder(d_, descriptionPath_);
    TraceLine(L"Vesk : InstallPath = " + location_.installPath);
    TraceLine(L"Vesk : ExeFullPath = " + location_.exeFullPath);
  }

  // Everything the run will do, decided from the description and the places
  // of this machine before any of it is done.
  void PlanTheRun() {
    RunPlaces places;
    places.templates = templates_;
    places.windowsFolder = ops_.WindowsFolder();
    places.location = location_;
    places.programFile = ops_.OwnProgramPath();
    places.earlierWorkFolder = ops_.PathExists(WorkFolderPath(templates_, d_.zipName));
    plan_ = MakeRunPlan(d_, places);
  }

  bool InstallFolderPresent() {
    if (!location_.installPath.empty() && ops_.PathExists(location_.installPath)) return true;
    TraceLine(L"Vesk : Cann't find the software!");
    ReportOutcome(host_, kNotFoundText, kOutcomeInstallFolderMissing);
    return false;
  }

  void StopProductPrograms() {
    for (const StopListTest& test : plan_.stopLists) {
      if (!test.runs) continue;
      switch (test.list) {
        case StopList::kHalden:
          ops_.StopHaldenPrograms();
          break;
        case StopList::kPylon:
          ops_.StopPylonPrograms();
          break;
      }
    }
  }

  // A run killed during its copy may have left the product half old and
  // half new: the gate must judge the product as it was, or as the killed
  // run left it complete. The product's programs are stopped by now, so
  // none holds a file that has to go back.
  PhaseResult RepairAnInterruptedCopy() { return ops_.RepairInterruptedCopy(location_.installPath); }

  bool VersionAccepted() {
    if (!plan_.gate.on) return true;
    const GateResult gate = ops_.CheckVersionGate(plan_.gate.program, plan_.gate.accepted);
    if (gate.accepted) return true;
    ReportOutcome(host_, gate.refusalMessage, kOutcomeVersionRefused);
    return false;
  }

  // Copies the payload out of the program file; when that fails, an archive
  // of the same name beside the program serves, unless the program is
  // signed. A failed export's record carries the export's error.
  PhaseResult ExportArchive() {
    const ArchiveStep& a = plan_.archive;
    if (!a.safe) return PhaseResult::Failed(0);
    // Without it neither the payload nor the archive beside the program can
    // be found (an empty path would name the drive's root).
    if (a.programFile.empty()) return PhaseResult::FailedBecause(L"the program's own path cannot be read");
    archive_ = a.copy;
    TraceLine(L"Vesk : " + archive_);
    TraceLine(L"Vesk : ExportDataToExe 1");
    const PhaseResult exported = ops_.ExportDataToExe(archive_, a.programFile);
    TraceLine(L"Vesk : ExportDataToExe 2, dwRtn = " + DecimalText(static_cast<int32_t>(exported.error)));
    if (exported.done) return exported;
    TraceLine(L"Vesk : ExportDataToExe failed!");
    if (ownPayloadOnly_) {
      // What the signature covers is the payload inside the program, never
      // a file that anyone may put beside it.
      TraceLine(L"Vesk : a signed patch installs only its own payload");
      CleanUp();
      return exported;
    }
    archive_ = a.besideProgram;
    if (ops_.PathExists(archive_)) return PhaseResult::Done();
    CleanUp();  // what the failed export left behind
    return exported;
  }

  PhaseResult UnpackArchive() {
    const ArchiveStep& a = plan_.archive;
    TraceLine(L"Vesk : ExtractZipFile 1");
    const PhaseResult unpacked =
        ops_.ExtractZipFile(archive_, a.unpackInto, a.held, a.deltaFolder, a.baseFolder, &held_);
    TraceLine(L"Vesk : ExtractZipFile 2");
    if (!unpacked.done) CleanUp();
    return unpacked;
  }

  // The patch's own programs: what they return means what their author
  // made it mean, so no result is looked at; one that cannot start leaves
  // the run to go on, as authors are told.
  void RunPrograms(const std::vector<PlannedProgram>& programs) {
    for (const PlannedProgram& program : programs) {
      ops_.RunHiddenAndWait(L"\"" + ProgramPath(program) + L"\"");
      ops_.Sleep(plan_.pauseAfterProgramMs);
    }
  }

  std::wstring ProgramPath(const PlannedProgram& program) {
    if (program.source == ProgramSource::kPatch || ops_.PathExists(program.path)) return program.path;
    return ops_.FindFileInTree(program.folder, program.run.filePos);
  }

  // Stages every folder's files, then commits them all: a failure at any
  // point leaves the product as it was. A failure is reported here, naming
  // what could not be written.
  bool CopyFolders() {
    const std::unique_ptr<FileStaging> staging = ops_.StartStaging(location_.installPath);
    for (const PlannedCopy& copy : plan_.copies) {
      if (!CopyFolder(copy, *staging)) return false;
    }
    const PhaseResult committed = staging->Commit();
    if (committed.done) return true;
    ReportUpdateFailure(host_, ops_, committed);
    TraceLine(CopyOf(committed.where).failureTrace);
    return false;
  }

  // Stages one folder of the work folder, if the payload has it: from the
  // archive when the unpacking held its files there, else from the work
  // folder.
  bool CopyFolder(const PlannedCopy& copy, FileStaging& staging) {
    TraceLine(L"Vesk : " + copy.from);
    if (!ops_.PathExists(copy.from)) return true;
    const PhaseResult copied = CopyInto(copy, staging);
    if (copied.done) return true;
    ReportUpdateFailure(host_, ops_, copied);
    TraceLine(copy.failureTrace);
    return false;
  }

  // The copy that a file lies in (the last one for a file in none): the
  // trace of a failed commit names it as a failed copy does.
  const PlannedCopy& CopyOf(const std::wstring& file) const {
    const PlannedCopy* found = &plan_.copies.back();
    size_t longest = 0;
    for (const PlannedCopy& copy : plan_.copies) {
      if (!copy.into.empty() && copy.into.size() >= longest && IsOrLiesIn(file, copy.into)) {
        found = &copy;
        longest = copy.into.size();
      }
    }
    return *found;
  }

  PhaseResult CopyInto(const PlannedCopy& copy, FileStaging& staging) {
    // A place that this machine could not name (the Windows folder): an
    // empty path would be the current folder.
    if (copy.into.empty()) {
      return PhaseResult::FailedBecause(L"the folder to copy \"" + std::wstring(copy.name) + L"\" into cannot be found");
    }
    if (held_ && held_->Holds(copy.from)) return held_->Install(copy.from, copy.into, staging);
    return ops_.CopyFolderTree(copy.from, copy.into, staging);
  }

  // The outcome is decided before this: what cannot be deleted stays in the
  // Common Templates folder, and a work folder left there keeps the next
  // run from holding files in the archive.
  void CleanUp() {
    if (!plan_.archive.safe) return;
    ops_.DeleteFile(plan_.archive.copy);
    ops_.DeleteFolderTree(plan_.archive.workFolder);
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

  RunHost& host_;
  UpdateOps& ops_;
  std::wstring templates_;
  std::wstring descriptionPath_;
  Description d_;
  InstallLocation location_;
  RunPlan plan_;
  bool ownPayloadOnly_ = false;      // the program's signature matches
  std::wstring archive_;             // the archive unpacked: the copy, or the one beside the program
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

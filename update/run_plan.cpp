#include "update/run_plan.h"

#include "common/text.h"
#include "update/payload_folders.h"
#include "update/zip_name_rules.h"

namespace {

// Both stop lists are tested, the Halden list first; the products' markers
// are fixed and neither the folder's nor the program's case is folded.
std::vector<StopListTest> StopListTests(const InstallLocation& location) {
  const std::wstring& folder = location.installPath;
  const std::wstring& program = location.exeFullPath;
  std::vector<StopListTest> tests = {
      {StopList::kHalden, L"Halden", StopSubject::kInstallFolder, folder, Contains(folder, L"Halden"), {}, {}},
      {StopList::kPylon, L"Pylon", StopSubject::kTargetProgram, program, Contains(program, L"Pylon"), {}, {}},
  };
  for (StopListTest& test : tests) {
    test.ends = ProgramsEndedBy(test.list);
    test.commands = StopCommands(test.list);
  }
  return tests;
}

// Order values: 0 runs before the copy only, 1 after only, others both.
std::vector<PlannedProgram> Programs(const Description& d, const std::wstring& templates,
                                     const std::wstring& installPath, bool (*runsNow)(const RunEntry&)) {
  std::vector<PlannedProgram> programs;
  for (size_t i = 0; i < d.runList.size(); ++i) {
    const RunEntry& entry = d.runList[i];
    if (!runsNow(entry)) continue;
    PlannedProgram p{i, entry, ProgramSource::kInstallFolder, installPath, {}, {}};
    if (entry.fileSource != 1) {
      p.source = ProgramSource::kPatch;
      p.payloadFolder = JoinPath(JoinPath(d.zipName, kRunProgramsFolder), DecimalText(i));
      p.folder = JoinPath(templates, p.payloadFolder);
    }
    p.path = JoinPath(p.folder, entry.filePos);
    programs.push_back(std::move(p));
  }
  return programs;
}

// The folders to copy may have their files go straight from the archive to
// their places (written once instead of unpacked and copied) when nothing
// can look at them in the work folder meanwhile: no program of the run list
// runs before the copy or from the work folder, and no work folder of an
// earlier run holds files that the copy would take as well.
std::vector<std::wstring> HeldFolders(const Description& d, const RunPlaces& places,
                                      const std::vector<PlannedCopy>& copies) {
  for (const RunEntry& entry : d.runList) {
    if (RunsBeforeTheCopy(entry) || entry.fileSource != 1) return {};
  }
  if (places.earlierWorkFolder) return {};
  std::vector<std::wstring> held;
  for (const PlannedCopy& copy : copies) held.push_back(copy.from);
  return held;
}

}  // namespace

std::wstring WorkFolderPath(const std::wstring& templates, const std::wstring& zipName) {
  return JoinPath(templates, zipName);
}

std::wstring DeltaPlace(const ArchiveStep& a, const std::wstring& unpacked, SameNameRule same) {
  const std::wstring& folder = a.deltaFolder;
  if (folder.empty() || unpacked.size() <= folder.size() + 1 || unpacked[folder.size()] != L'\\' ||
      !same(unpacked.substr(0, folder.size()), folder)) {
    return {};
  }
  return unpacked.substr(folder.size() + 1);
}

std::wstring DeltaBasePath(const ArchiveStep& a, const std::wstring& place) { return JoinPath(a.baseFolder, place); }

RunPlan MakeRunPlan(const Description& d, const RunPlaces& places) {
  RunPlan plan;
  const std::wstring& installPath = places.location.installPath;
  plan.stopLists = StopListTests(places.location);
  plan.gate = {d.isCheckVer != 0, places.location.exeFullPath, d.checkVersion};

  const std::wstring work = WorkFolderPath(places.templates, d.zipName);
  // Windows files first, then the product's.
  plan.copies = {
      {kWindowsFilesFolder, JoinPath(work, kWindowsFilesFolder), places.windowsFolder,
       L"Vesk : Copy Windows failed"},
      {kProductFilesFolder, JoinPath(work, kProductFilesFolder), installPath, L"Vesk : Copy QX-Folder"},
  };

  ArchiveStep& a = plan.archive;
  a.safe = IsSafeZipName(d.zipName);
  a.programFile = places.programFile;
  a.copy = JoinPath(places.templates, d.zipName + L".zip");
  a.besideProgram = JoinPath(BeforeLastBackslash(places.programFile), d.zipName + L".zip");
  a.unpackInto = places.templates;
  a.workFolder = work;
  a.held = HeldFolders(d, places, plan.copies);
  // Deltas of the product's files are made from the installed ones.
  a.deltaFolder = JoinPath(work, kProductFilesFolder);
  a.baseFolder = installPath;

  plan.before = Programs(d, places.templates, installPath, RunsBeforeTheCopy);
  plan.after = Programs(d, places.templates, installPath, RunsAfterTheCopy);
  return plan;
}

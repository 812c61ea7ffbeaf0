// The run plan: a description and the places of one machine in, what the run
// will do out, in its order. The driver's whole runs (tests/update) prove
// that it carries the plan out; these tables hold the decisions.

#include "update/run_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/same_ascii_name.h"

namespace {

using ::testing::ElementsAre;

Description BaseDescription() {
  Description d;
  d.caption = L"Cap";
  d.path = L"SOFTWARE\\App";
  d.fileName = L"Prog.exe";
  d.isCheckVer = 0;
  d.checkVersion = L"1.4.0.0";
  d.zipName = L"AP1";
  return d;
}

RunPlaces BasePlaces() {
  RunPlaces places;
  places.templates = L"C:\\T";
  places.windowsFolder = L"C:\\W";
  places.location = {L"D:\\Prog", L"D:\\Prog\\Prog.exe"};
  places.programFile = L"D:\\Dist\\Patch.exe";
  return places;
}

std::vector<std::wstring> StopListsThatRun(const RunPlan& plan) {
  std::vector<std::wstring> names;
  for (const StopListTest& test : plan.stopLists) {
    if (test.runs) names.push_back(test.list == StopList::kHalden ? L"Halden" : L"Pylon");
  }
  return names;
}

// "<source> PosRun<n> <path>" for each program of a phase, in order; a
// program of the install folder adds the folder it is searched in.
std::vector<std::wstring> Programs(const std::vector<PlannedProgram>& programs) {
  std::vector<std::wstring> lines;
  for (const PlannedProgram& p : programs) {
    const std::wstring head = L"PosRun" + std::to_wstring(p.entry) + L" " + p.path;
    lines.push_back(p.source == ProgramSource::kPatch ? L"patch " + head + L" from " + p.payloadFolder
                                                      : L"install " + head + L" else below " + p.folder);
  }
  return lines;
}

TEST(RunPlanTest, StopListsFollowTheInstallFolderAndTheProgramPath) {
  struct Case {
    std::wstring installPath, exePath;
    std::vector<std::wstring> stops;
  };
  const Case cases[] = {
      {L"D:\\QX-Halden", L"D:\\QX-Halden\\QX-Halden.exe", {L"Halden"}},
      {L"D:\\Apps", L"D:\\Apps\\Pylon.exe", {L"Pylon"}},
      {L"D:\\Pylon\\Halden", L"D:\\Pylon\\Halden\\X.exe", {L"Halden", L"Pylon"}},
      {L"d:\\qx-halden", L"d:\\qx-halden\\pylon.exe", {}},
      // The Halden list looks at the folder alone, the Pylon list at the
      // whole program path.
      {L"D:\\Apps", L"D:\\Apps\\Halden.exe", {}},
      {L"D:\\Pylon", L"D:\\Pylon\\X.exe", {L"Pylon"}},
  };
  for (const Case& c : cases) {
    RunPlaces places = BasePlaces();
    places.location = {c.installPath, c.exePath};
    const RunPlan plan = MakeRunPlan(BaseDescription(), places);
    EXPECT_EQ(StopListsThatRun(plan), c.stops) << c.installPath;
    // Both are always tested, Halden's first, each on its own subject.
    ASSERT_EQ(plan.stopLists.size(), 2u);
    EXPECT_EQ(plan.stopLists[0].list, StopList::kHalden);
    EXPECT_EQ(plan.stopLists[0].looksAt, StopSubject::kInstallFolder);
    EXPECT_EQ(plan.stopLists[0].subject, c.installPath);
    EXPECT_EQ(plan.stopLists[1].list, StopList::kPylon);
    EXPECT_EQ(plan.stopLists[1].looksAt, StopSubject::kTargetProgram);
    EXPECT_EQ(plan.stopLists[1].subject, c.exePath);
  }
}

// What each list does is data of the plan: the programs it ends, and the
// commands that end them, one for each, after the launch keeper's stop.
TEST(RunPlanTest, EachStopListNamesTheProgramsItEndsAndItsCommands) {
  const RunPlan plan = MakeRunPlan(BaseDescription(), BasePlaces());
  ASSERT_EQ(plan.stopLists.size(), 2u);
  EXPECT_THAT(plan.stopLists[0].ends, ElementsAre(L"OrvLaunchKeeper.exe", L"QX-Halden.exe"));
  EXPECT_THAT(plan.stopLists[1].ends, ElementsAre(L"OrvLaunchKeeper.exe", L"Pylon.exe", L"Brindle.exe"));
  for (const StopListTest& test : plan.stopLists) {
    SCOPED_TRACE(test.marker);
    ASSERT_EQ(test.commands.size(), test.ends.size() + 1);
    EXPECT_EQ(test.commands[0], L"cmd.exe /c OrvLaunchKeeper.exe -K");
    for (size_t i = 0; i < test.ends.size(); ++i) {
      EXPECT_EQ(test.commands[i + 1], L"cmd.exe /c taskkill /IM " + test.ends[i] + L" /T /F");
    }
    EXPECT_EQ(test.commands, StopCommands(test.list));
  }
}

TEST(RunPlanTest, TheGateComparesTheTargetProgramWithCheckVersionWhenIsCheckVerIsNotZero) {
  for (const int isCheckVer : {0, 1, 2, -1}) {
    Description d = BaseDescription();
    d.isCheckVer = isCheckVer;
    d.checkVersion = L"15.11.1.0 or 16.11";
    const RunPlan plan = MakeRunPlan(d, BasePlaces());
    EXPECT_EQ(plan.gate.on, isCheckVer != 0) << isCheckVer;
    EXPECT_EQ(plan.gate.program, L"D:\\Prog\\Prog.exe");
    EXPECT_EQ(plan.gate.accepted, L"15.11.1.0 or 16.11") << "the whole text, separators included";
  }
}

TEST(RunPlanTest, ArchiveAndWorkPathsComeFromZipName) {
  const RunPlan plan = MakeRunPlan(BaseDescription(), BasePlaces());
  const ArchiveStep& a = plan.archive;
  EXPECT_TRUE(a.safe);
  EXPECT_EQ(a.programFile, L"D:\\Dist\\Patch.exe");
  EXPECT_EQ(a.copy, L"C:\\T\\AP1.zip");
  EXPECT_EQ(a.besideProgram, L"D:\\Dist\\AP1.zip");
  EXPECT_EQ(a.unpackInto, L"C:\\T");
  EXPECT_EQ(a.workFolder, L"C:\\T\\AP1");
  EXPECT_EQ(a.workFolder, WorkFolderPath(L"C:\\T", L"AP1"));
  // Deltas of the product's files are made from the installed files.
  EXPECT_EQ(a.deltaFolder, L"C:\\T\\AP1\\QX-Folder");
  EXPECT_EQ(a.baseFolder, L"D:\\Prog");
}

// A delta entry is made from the file at its own place below the install
// folder; one that does not unpack below the product's folder has no base.
TEST(RunPlanTest, DeltaEntriesTakeTheirBasesFromTheSamePlaceBelowTheInstallFolder) {
  const ArchiveStep a = MakeRunPlan(BaseDescription(), BasePlaces()).archive;
  const struct {
    const wchar_t* unpacked;
    const wchar_t* place;  // empty: no base
  } cases[] = {
      {L"C:\\T\\AP1\\QX-Folder\\core.dll", L"core.dll"},
      {L"C:\\T\\AP1\\QX-Folder\\bin\\x\\y.dll", L"bin\\x\\y.dll"},
      {L"c:\\t\\ap1\\qx-folder\\Core.dll", L"Core.dll"},
      {L"C:\\T\\AP1\\QX-Folder", L""},
      {L"C:\\T\\AP1\\QX-Folder\\", L""},
      {L"C:\\T\\AP1\\QX-Folder2\\core.dll", L""},
      {L"C:\\T\\AP1\\For Windows\\core.dll", L""},
      {L"C:\\T\\AP1\\PosRunExe\\0\\setup.exe", L""},
      {L"C:\\T\\AP2\\QX-Folder\\core.dll", L""},
  };
  for (const auto& c : cases) {
    const std::wstring place = DeltaPlace(a, c.unpacked, SameAsciiName);
    EXPECT_EQ(place, c.place) << c.unpacked;
    if (!place.empty()) EXPECT_EQ(DeltaBasePath(a, place), L"D:\\Prog\\" + place);
  }
}

// A ZipName that reaches outside the templates folder would turn the work
// folder's deletion into deleting that folder or beyond.
TEST(RunPlanTest, AZipNameThatReachesOutsideIsNotSafe) {
  for (const wchar_t* name : {L"", L".", L"..", L"..\\..\\Windows", L"a/b", L"C:x"}) {
    Description d = BaseDescription();
    d.zipName = name;
    EXPECT_FALSE(MakeRunPlan(d, BasePlaces()).archive.safe) << name;
  }
}

TEST(RunPlanTest, WindowsFilesAreCopiedFirstThenTheProductFiles) {
  const RunPlan plan = MakeRunPlan(BaseDescription(), BasePlaces());
  ASSERT_EQ(plan.copies.size(), 2u);
  EXPECT_EQ(std::wstring(plan.copies[0].name), L"For Windows");
  EXPECT_EQ(plan.copies[0].from, L"C:\\T\\AP1\\For Windows");
  EXPECT_EQ(plan.copies[0].into, L"C:\\W");
  EXPECT_EQ(std::wstring(plan.copies[0].failureTrace), L"Vesk : Copy Windows failed");
  EXPECT_EQ(std::wstring(plan.copies[1].name), L"QX-Folder");
  EXPECT_EQ(plan.copies[1].from, L"C:\\T\\AP1\\QX-Folder");
  EXPECT_EQ(plan.copies[1].into, L"D:\\Prog");
  EXPECT_EQ(std::wstring(plan.copies[1].failureTrace), L"Vesk : Copy QX-Folder");
}

TEST(RunPlanTest, RunListProgramsRunBeforeAndAfterTheCopyInListOrderWithTheirPaths) {
  Description d = BaseDescription();
  d.runList = {
      {0, 0, L"before.exe"},   // from the patch, before
      {1, 1, L"direct.exe"},   // install folder, after
      {0, 2, L"both.exe"},     // from the patch, before and after
      {1, 0, L"deep.exe"},     // install folder, before
      {7, -1, L"odd.exe"},     // any FileSource but 1 is the patch; any Order but 0 and 1 is both
  };
  const RunPlan plan = MakeRunPlan(d, BasePlaces());
  EXPECT_THAT(Programs(plan.before),
              ElementsAre(L"patch PosRun0 C:\\T\\AP1\\PosRunExe\\0\\before.exe from AP1\\PosRunExe\\0",
                          L"patch PosRun2 C:\\T\\AP1\\PosRunExe\\2\\both.exe from AP1\\PosRunExe\\2",
                          L"install PosRun3 D:\\Prog\\deep.exe else below D:\\Prog",
                          L"patch PosRun4 C:\\T\\AP1\\PosRunExe\\4\\odd.exe from AP1\\PosRunExe\\4"));
  EXPECT_THAT(Programs(plan.after),
              ElementsAre(L"install PosRun1 D:\\Prog\\direct.exe else below D:\\Prog",
                          L"patch PosRun2 C:\\T\\AP1\\PosRunExe\\2\\both.exe from AP1\\PosRunExe\\2",
                          L"patch PosRun4 C:\\T\\AP1\\PosRunExe\\4\\odd.exe from AP1\\PosRunExe\\4"));
  EXPECT_EQ(plan.pauseAfterProgramMs, 200u);
  EXPECT_EQ(plan.before[0].run.filePos, L"before.exe");
}

// The payload's files may stay in the archive for the copy only when nothing
// can look into the work folder between the unpacking and the copy.
TEST(RunPlanTest, FilesStayInTheArchiveOnlyWhenNothingLooksIntoTheWorkFolder) {
  const std::vector<std::wstring> both = {L"C:\\T\\AP1\\For Windows", L"C:\\T\\AP1\\QX-Folder"};
  struct Case {
    const char* name;
    std::vector<RunEntry> runList;
    bool workFolderThere;
    bool held;
  };
  const Case cases[] = {
      {"no run list", {}, false, true},
      {"install-folder programs after the copy", {{1, 1, L"a.exe"}, {1, 1, L"b.exe"}}, false, true},
      {"a program before the copy", {{1, 1, L"a.exe"}, {1, 0, L"b.exe"}}, false, false},
      {"a program before and after", {{1, 2, L"a.exe"}}, false, false},
      {"a program of the patch after the copy", {{0, 1, L"a.exe"}}, false, false},
      {"a work folder left by an earlier run", {}, true, false},
  };
  for (const Case& c : cases) {
    Description d = BaseDescription();
    d.runList = c.runList;
    RunPlaces places = BasePlaces();
    places.earlierWorkFolder = c.workFolderThere;
    EXPECT_EQ(MakeRunPlan(d, places).archive.held, c.held ? both : std::vector<std::wstring>{}) << c.name;
  }
}

// The pack tool's explanation plans with stand-ins for the folders a run
// finds: the plan keeps them as given.
TEST(RunPlanTest, StandInPlacesPassThroughUnchanged) {
  RunPlaces places;
  places.templates = L"<Common Templates folder>";
  places.windowsFolder = L"<Windows folder>";
  places.location = {L"<install folder>", L"<install folder>\\Pylon.exe"};
  Description d = BaseDescription();
  d.runList = {{1, 0, L"tool.exe"}};
  const RunPlan plan = MakeRunPlan(d, places);
  EXPECT_EQ(plan.archive.workFolder, L"<Common Templates folder>\\AP1");
  EXPECT_EQ(plan.copies[0].into, L"<Windows folder>");
  EXPECT_EQ(plan.copies[1].into, L"<install folder>");
  EXPECT_EQ(StopListsThatRun(plan), std::vector<std::wstring>{L"Pylon"});
  EXPECT_THAT(Programs(plan.before),
              ElementsAre(L"install PosRun0 <install folder>\\tool.exe else below <install folder>"));
}

}  // namespace

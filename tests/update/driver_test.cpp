// Whole runs of the update driver over a recording host and scripted
// operations: the order of phases, progress positions, outcome codes, the
// reports and what each outcome leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_dir.h"
#include "tests/support/trace_recorder.h"
#include "tests/update/fake_run.h"
#include "update/result_log.h"
#include "update/description.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;

const wchar_t kFailureText[] =
    L"Unable to update Patch.exe. Please close all Quorvex programs and install the update again.";

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : ops(record) {
    ops.description.caption = L"Cap";
    ops.description.path = L"SOFTWARE\\App";
    ops.description.fileName = L"Prog.exe";
    ops.description.zipName = L"AP1";
    ops.description.isCheckVer = 0;
    ops.description.checkVersion = L"1.4.0.0";
    ops.existing = {L"D:\\Prog", L"C:\\T\\AP1\\QX-Folder"};
  }

  FakeHost& Run(bool silent) {
    host = std::make_unique<FakeHost>(record, silent, log.path() + L"\\Patch.log");
    RunUpdate(*host, ops);
    return *host;
  }
  std::wstring Record(const wchar_t* key) const {
    return ReadProfileText(log.path() + L"\\Patch.log", L"Log", key);
  }
  std::vector<std::wstring> EventsStartingWith(const std::wstring& prefix) const {
    std::vector<std::wstring> out;
    for (const auto& e : record.events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  TempDir log;
  TraceRecorder traces;
  RunRecord record;
  FakeOps ops;
  std::unique_ptr<FakeHost> host;
};

TEST_F(DriverTest, InteractiveSuccessRunsEveryPhaseInOrderAndLeavesTheDialogOpen) {
  FakeHost& h = Run(false);
  EXPECT_THAT(record.events,
              ElementsAre(L"CheckSignature:D:\\Dist\\Patch.exe",
                          L"ExportDescription:C:\\T\\info.ini", L"ReadDescription:C:\\T\\info.ini",
                          L"Resolve:C:\\T\\info.ini", L"DeleteFile:C:\\T\\info.ini",
                          L"Progress:start", L"Progress:1", L"Repair:D:\\Prog", L"Progress:2",
                          L"Export:C:\\T\\AP1.zip|D:\\Dist\\Patch.exe", L"Progress:3",
                          L"Extract:C:\\T\\AP1.zip|C:\\T", L"Progress:4", L"Staging:D:\\Prog",
                          L"Copy:C:\\T\\AP1\\QX-Folder|D:\\Prog", L"Commit", L"Progress:5", L"Progress:6",
                          L"DeleteFile:C:\\T\\AP1.zip", L"DeleteTree:C:\\T\\AP1", L"Progress:7",
                          L"Success"));
  EXPECT_EQ(h.ended, -1) << "the user ends an interactive success with OK";
  EXPECT_EQ(h.Caption(), L"Cap");
  EXPECT_THAT(traces.Lines(),
              ElementsAre(L"Vesk : not signed",
                          L"Vesk : InstallFile = SOFTWARE\\App", L"Vesk : InstallPath = D:\\Prog",
                          L"Vesk : ExeFullPath = D:\\Prog\\Prog.exe", L"Vesk : C:\\T\\AP1.zip",
                          L"Vesk : ExportDataToExe 1", L"Vesk : ExportDataToExe 2, dwRtn = 0",
                          L"Vesk : ExtractZipFile 1", L"Vesk : ExtractZipFile 2",
                          L"Vesk : C:\\T\\AP1\\For Windows", L"Vesk : C:\\T\\AP1\\QX-Folder"));
  EXPECT_EQ(Record(L"ErrorCode"), L"NONE") << "an interactive run never touches the log";
}

// A signature that does not match its file ends the run before the
// description is written out or read: nothing of the file is used, and
// nothing is made that would need cleaning up.
TEST_F(DriverTest, SignatureThatDoesNotMatchEndsTheRunBeforeTheDescriptionIsRead) {
  const std::wstring cause = L"the signature does not match the file: 0x80096010";
  const std::wstring trace = L"signed by Quorvex Ltd, the signature does not match the file (0x80096010)";
  ops.signature.result = PhaseResult::FailedBecause(cause);
  ops.signature.trace = trace;
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "interactive");
    record.events.clear();
    WriteResultRecord(log.path() + L"\\Patch.log", L"Updated successfully.", L"0");
    FakeHost& h = Run(silent);

    EXPECT_EQ(h.ended, 6);
    EXPECT_EQ(h.position, -1) << "the progress never started";
    EXPECT_THAT(traces.Lines(), Each(L"Vesk : " + trace)) << "the trace says why, and nothing else ran";
    if (silent) {
      EXPECT_THAT(record.events, ElementsAre(L"CheckSignature:D:\\Dist\\Patch.exe", L"End:6"));
      EXPECT_EQ(Record(L"ErrorWord"), kFailureText);
      EXPECT_EQ(Record(L"ErrorCode"), L"6");
      EXPECT_EQ(Record(L"ErrorDetail"), cause);
      EXPECT_EQ(Record(L"ErrorFile"), L"NONE");
    } else {
      // The caption comes from the description, which is not read.
      EXPECT_THAT(record.events, ElementsAre(L"CheckSignature:D:\\Dist\\Patch.exe",
                                             std::wstring(L"Message:|") + kFailureText, L"End:6"));
    }
  }
}

// A signature that matches, trusted or not, changes nothing but the first
// trace line, which names the signer.
TEST_F(DriverTest, MatchingSignatureRunsAsAnUnsignedPatch) {
  const std::wstring trace =
      L"signed by Quorvex Ltd, the signature matches the file; its chain is not trusted here (0x800B0109)";
  ops.signature.trace = trace;
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 0);
  EXPECT_EQ(h.position, 7);
  ASSERT_FALSE(traces.Lines().empty());
  EXPECT_EQ(traces.Lines().front(), L"Vesk : " + trace);
  EXPECT_EQ(record.events.front(), L"CheckSignature:D:\\Dist\\Patch.exe");
  EXPECT_EQ(record.events[1], L"ExportDescription:C:\\T\\info.ini");
  EXPECT_EQ(Record(L"ErrorCode"), L"0");
}

TEST_F(DriverTest, SilentSuccessWritesTheRecordAndEndsWithZero) {
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 0);
  EXPECT_EQ(h.position, 7);
  EXPECT_EQ(record.events.back(), L"End:0");
  EXPECT_EQ(Record(L"ErrorWord"), L"Updated successfully.");
  EXPECT_EQ(Record(L"ErrorCode"), L"0");
}

TEST_F(DriverTest, MissingOrEmptyInstallFolderEndsWithThreeBeforeAnythingIsStopped) {
  for (const std::wstring installPath : {L"", L"D:\\Gone"}) {
    for (bool silent : {false, true}) {
      record.events.clear();
      ops.location = {installPath, installPath + L"\\Pylon.exe"};
      FakeHost& h = Run(silent);
      EXPECT_EQ(h.ended, 3);
      EXPECT_EQ(h.position, 0);
      EXPECT_THAT(record.events, Not(Contains(L"StopPylon")));
      EXPECT_TRUE(EventsStartingWith(L"Export:").empty());
      EXPECT_THAT(record.events, Contains(L"DeleteFile:C:\\T\\info.ini"));
      if (silent) {
        EXPECT_EQ(Record(L"ErrorWord"), L"Cann't find the software!");
        EXPECT_EQ(Record(L"ErrorCode"), L"3");
      } else {
        EXPECT_THAT(record.events, Contains(L"Message:Cap|Cann't find the software!"));
      }
    }
  }
  EXPECT_THAT(traces.Lines(), Contains(L"Vesk : Cann't find the software!"));
}

// Which lists run is the plan's (tests/rules/run_plan_test.cpp); a whole run
// shows that the driver plans with the folder it found and runs them in order.
TEST_F(DriverTest, StopListsFollowTheInstallFolderAndTheProgramPath) {
  struct Case {
    std::wstring installPath, exePath;
    std::vector<std::wstring> stops;
  };
  const Case cases[] = {
      {L"D:\\Pylon\\Halden", L"D:\\Pylon\\Halden\\X.exe", {L"StopHalden", L"StopPylon"}},
      {L"d:\\qx-halden", L"d:\\qx-halden\\pylon.exe", {}},
  };
  for (const Case& c : cases) {
    record.events.clear();
    ops.location = {c.installPath, c.exePath};
    ops.existing.insert(c.installPath);
    Run(true);
    EXPECT_EQ(EventsStartingWith(L"Stop"), c.stops) << c.installPath;
  }
}

TEST_F(DriverTest, RefusedVersionEndsWithFiveAfterTheProgramsWereStopped) {
  ops.description.isCheckVer = 1;
  ops.description.checkVersion = L"15.11.1.0 or 16.11";
  ops.location = {L"D:\\QX-Halden", L"D:\\QX-Halden\\QX-Halden.exe"};
  ops.existing.insert(L"D:\\QX-Halden");
  const std::wstring refusal =
      L"Unable to update the software. This patch is only compatible with V15.11.1.0 or 16.11 .";
  ops.gate = {false, refusal};

  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 5);
  EXPECT_EQ(h.position, 1);
  EXPECT_THAT(record.events, Contains(L"StopHalden"));
  EXPECT_THAT(EventsStartingWith(L"Gate:"),
              ElementsAre(L"Gate:D:\\QX-Halden\\QX-Halden.exe|15.11.1.0 or 16.11"));
  EXPECT_TRUE(EventsStartingWith(L"Export:").empty());
  EXPECT_EQ(Record(L"ErrorWord"), refusal);
  EXPECT_EQ(Record(L"ErrorCode"), L"5");

  record.events.clear();
  Run(false);
  EXPECT_THAT(record.events, Contains(L"Message:Cap|" + refusal));
}

TEST_F(DriverTest, GateOffSkipsTheVersionTestButStillSteps) {
  ops.gate = {false, L"refused"};
  FakeHost& h = Run(true);
  EXPECT_TRUE(EventsStartingWith(L"Gate:").empty());
  EXPECT_EQ(h.ended, 0);
  EXPECT_EQ(h.position, 7);
}

TEST_F(DriverTest, FailedExportFallsBackToTheArchiveBesideTheProgramAndKeepsIt) {
  ops.exportResult = 32;
  ops.existing.insert(L"D:\\Dist\\AP1.zip");
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 0);
  EXPECT_THAT(EventsStartingWith(L"Extract:"), ElementsAre(L"Extract:D:\\Dist\\AP1.zip|C:\\T"));
  EXPECT_THAT(EventsStartingWith(L"DeleteFile:"),
              ElementsAre(L"DeleteFile:C:\\T\\info.ini", L"DeleteFile:C:\\T\\AP1.zip"));
  EXPECT_THAT(traces.Lines(), Contains(L"Vesk : ExportDataToExe 2, dwRtn = 32"));
  EXPECT_THAT(traces.Lines(), Contains(L"Vesk : ExportDataToExe failed!"));
}

// A signed program's payload is what its signature covers: an archive that
// anyone may have put beside it never stands in, and the export's error is
// the record's.
TEST_F(DriverTest, SignedProgramWhoseExportFailsNeverTakesTheArchiveBesideIt) {
  ops.signature = {PhaseResult::Done(), L"signed by Quorvex Ltd, the signature matches the file", true};
  ops.exportResult = 32;
  ops.existing.insert(L"D:\\Dist\\AP1.zip");
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 6);
  EXPECT_TRUE(EventsStartingWith(L"Extract:").empty());
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorDetail"), ErrorDetailText(32));
  EXPECT_THAT(traces.Lines(), Contains(L"Vesk : a signed patch installs only its own payload"));
  EXPECT_THAT(EventsStartingWith(L"DeleteFile:"),
              ElementsAre(L"DeleteFile:C:\\T\\info.ini", L"DeleteFile:C:\\T\\AP1.zip"));
}

// A run that ends without its archive is reported as a failed update, never
// left silent (a caller would read an earlier run's record as this one's).
TEST_F(DriverTest, NoArchiveAnywhereIsReportedAsAFailedUpdate) {
  ops.exportResult = 5;
  WriteResultRecord(log.path() + L"\\Patch.log", L"Updated successfully.", L"0");
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 6);
  EXPECT_EQ(h.position, 2);
  EXPECT_EQ(Record(L"ErrorWord"), kFailureText);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  // The export's own error says why; no file of the product was involved.
  EXPECT_EQ(Record(L"ErrorDetail"), ErrorDetailText(5));
  EXPECT_EQ(Record(L"ErrorFile"), L"NONE");
  EXPECT_TRUE(EventsStartingWith(L"Extract:").empty());
  EXPECT_THAT(record.events, Contains(L"DeleteFile:C:\\T\\AP1.zip"));

  record.events.clear();
  Run(false);
  EXPECT_THAT(record.events, Contains(std::wstring(L"Message:Cap|") + kFailureText));
}

TEST_F(DriverTest, FailedUnpackingIsReportedAsAFailedUpdateAndCleanedUp) {
  ops.extractFails = true;
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 6);
  EXPECT_EQ(h.position, 3);
  EXPECT_EQ(Record(L"ErrorWord"), kFailureText);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorFile"), L"NONE") << "no file named by the unpacking";
  EXPECT_TRUE(EventsStartingWith(L"Copy:").empty());
  EXPECT_THAT(EventsStartingWith(L"Delete"),
              ElementsAre(L"DeleteFile:C:\\T\\info.ini", L"DeleteFile:C:\\T\\AP1.zip",
                          L"DeleteTree:C:\\T\\AP1"));
}

// An entry that the unpacking refuses fails the run before anything is
// copied; the record names the entry and the cause.
TEST_F(DriverTest, ARefusedEntryIsReportedWithItsCauseAndNothingIsCopied) {
  ops.extractFails = true;
  ops.extractCause = L"entry \"AP1/../../x.dll\": climbs out of its folder";
  WriteResultRecord(log.path() + L"\\Patch.log", L"old", L"6", {L"C:\\old.dll", 32, {}});
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 6);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorDetail"), ops.extractCause);
  EXPECT_EQ(Record(L"ErrorFile"), L"NONE");
  EXPECT_TRUE(EventsStartingWith(L"Copy:").empty());
  EXPECT_TRUE(EventsStartingWith(L"Run:").empty());
  EXPECT_THAT(EventsStartingWith(L"DeleteTree:"), ElementsAre(L"DeleteTree:C:\\T\\AP1"));
}

// Without the Common Templates folder the run has no place to work in: an
// empty answer would put the work folder on the drive's root, and the
// cleanup would delete it. The run fails before it writes, exports or
// deletes anything.
TEST_F(DriverTest, NoCommonTemplatesFolderFailsTheRunAndTouchesNothing) {
  ops.templates = L"";
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "interactive");
    record.events.clear();
    FakeHost& h = Run(silent);
    EXPECT_EQ(h.ended, 6);
    for (const wchar_t* kind : {L"ExportDescription:", L"ReadDescription:", L"Resolve:", L"DeleteFile:",
                                L"DeleteTree:", L"Export:", L"Extract:", L"Copy:", L"Run:", L"Stop"}) {
      EXPECT_TRUE(EventsStartingWith(kind).empty()) << std::wstring(kind);
    }
    if (silent) {
      EXPECT_EQ(Record(L"ErrorWord"), kFailureText);
      EXPECT_EQ(Record(L"ErrorCode"), L"6");
      EXPECT_EQ(Record(L"ErrorDetail"), L"the Common Templates folder cannot be found");
      EXPECT_EQ(Record(L"ErrorFile"), L"NONE");
    } else {
      EXPECT_THAT(EventsStartingWith(L"Message:"), ElementsAre(L"Message:" + h.Caption() + L"|" + kFailureText));
    }
  }
}

// A description that could not be written is never read: an older info.ini
// could stand in its place. What the export left of it goes.
TEST_F(DriverTest, FailedDescriptionExportFailsTheRunWithoutReadingIt) {
  ops.descriptionExport = PhaseResult::Failed(32, L"C:\\T\\info.ini");
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 6);
  EXPECT_THAT(record.events, ElementsAre(L"CheckSignature:D:\\Dist\\Patch.exe", L"ExportDescription:C:\\T\\info.ini",
                                         L"DeleteFile:C:\\T\\info.ini", L"End:6"));
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorFile"), L"C:\\T\\info.ini");
  EXPECT_EQ(Record(L"ErrorDetail"), ErrorDetailText(32));
}

// Places that this machine could not name are never stood in for by an
// empty path (the current folder, a drive's root).
TEST_F(DriverTest, UnnamedPlacesFailTheRunWhereTheyWouldBeUsed) {
  ops.ownPath = L"";
  FakeHost& noProgram = Run(true);
  EXPECT_EQ(noProgram.ended, 6);
  EXPECT_TRUE(EventsStartingWith(L"Export:").empty());
  EXPECT_TRUE(EventsStartingWith(L"Extract:").empty());
  EXPECT_EQ(Record(L"ErrorDetail"), L"the program's own path cannot be read");

  record.events.clear();
  ops.ownPath = L"D:\\Dist\\Patch.exe";
  ops.windows = L"";
  ops.existing.insert(L"C:\\T\\AP1\\For Windows");
  FakeHost& noWindows = Run(true);
  EXPECT_EQ(noWindows.ended, 6);
  EXPECT_TRUE(EventsStartingWith(L"Copy:").empty());
  EXPECT_EQ(Record(L"ErrorDetail"), L"the folder to copy \"For Windows\" into cannot be found");
  EXPECT_THAT(EventsStartingWith(L"DeleteTree:"), ElementsAre(L"DeleteTree:C:\\T\\AP1"));

  // Without "For Windows" in the payload the Windows folder is not needed.
  record.events.clear();
  ops.existing.erase(L"C:\\T\\AP1\\For Windows");
  EXPECT_EQ(Run(true).ended, 0);
}

TEST_F(DriverTest, DeltasAreMadeFromTheInstalledFilesAndAFailedOneIsNamed) {
  ops.extractFails = true;
  ops.extractFailedFile = ops.location.installPath + L"\\bin\\a.dll";
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 6);
  EXPECT_THAT(ops.deltaFolders, ElementsAre(L"C:\\T\\AP1\\QX-Folder", ops.location.installPath));
  EXPECT_EQ(Record(L"ErrorFile"), ops.extractFailedFile);
  EXPECT_TRUE(EventsStartingWith(L"Copy:").empty());
}

// The copy hands its failure back; the driver reports it, once, naming the
// file that could not be written and the error.
TEST_F(DriverTest, FailedCopyIsReportedCleansUpAndEndsWithSix) {
  struct Case {
    std::wstring failing;
    std::wstring trace;
    std::vector<std::wstring> copies;
  };
  const Case cases[] = {
      {L"C:\\T\\AP1\\For Windows", L"Vesk : Copy Windows failed",
       {L"Copy:C:\\T\\AP1\\For Windows|C:\\W"}},
      {L"C:\\T\\AP1\\QX-Folder", L"Vesk : Copy QX-Folder",
       {L"Copy:C:\\T\\AP1\\For Windows|C:\\W", L"Copy:C:\\T\\AP1\\QX-Folder|D:\\Prog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    record.events.clear();
    TraceRecorder caseTraces;
    ops.existing.insert(L"C:\\T\\AP1\\For Windows");
    ops.copyResults = {{c.failing, PhaseResult::Failed(32, L"D:\\Prog\\b.dll")}};
    ops.description.runList = {{0, 1, L"after.exe"}};
    FakeHost& h = Run(false);
    EXPECT_EQ(h.ended, 6);
    EXPECT_EQ(h.position, 4);
    EXPECT_EQ(EventsStartingWith(L"Copy:"), c.copies);
    EXPECT_THAT(record.events, Not(Contains(L"Commit"))) << "nothing staged is committed";
    EXPECT_THAT(record.events, Contains(L"Abandon"));
    EXPECT_THAT(caseTraces.Lines(), Contains(c.trace));
    EXPECT_THAT(EventsStartingWith(L"Message:"), ElementsAre(std::wstring(L"Message:Cap|") + kFailureText));
    EXPECT_TRUE(EventsStartingWith(L"Run:").empty()) << "programs after the copy do not run";
    EXPECT_THAT(EventsStartingWith(L"Delete"),
                ElementsAre(L"DeleteFile:C:\\T\\info.ini", L"DeleteFile:C:\\T\\AP1.zip",
                            L"DeleteTree:C:\\T\\AP1"));

    record.events.clear();
    FakeHost& silent = Run(true);
    EXPECT_EQ(silent.ended, 6);
    EXPECT_TRUE(EventsStartingWith(L"Message:").empty());
    EXPECT_EQ(Record(L"ErrorWord"), kFailureText);
    EXPECT_EQ(Record(L"ErrorCode"), L"6");
    EXPECT_EQ(Record(L"ErrorFile"), L"D:\\Prog\\b.dll");
    EXPECT_EQ(Record(L"ErrorDetail"), ErrorDetailText(32));
  }
}

// The files of both folders are staged before any is committed; a commit
// that fails is a failed copy, traced as the copy of the folder that holds
// the file it names.
TEST_F(DriverTest, FailedCommitIsReportedAsAFailedCopyOfTheFolderOfItsFile) {
  const struct {
    std::wstring file;
    std::wstring trace;
    std::wstring cause;
  } cases[] = {
      {L"C:\\W\\sys\\x.dll", L"Vesk : Copy Windows failed", L""},
      {L"D:\\Prog\\b.dll", L"Vesk : Copy QX-Folder", L""},
      {L"D:\\Prog\\b.dll", L"Vesk : Copy QX-Folder", L"the product may be partly updated: D:\\Prog\\a.dll"},
  };
  ops.existing.insert(L"C:\\T\\AP1\\For Windows");
  ops.description.runList = {{0, 1, L"after.exe"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    record.events.clear();
    TraceRecorder caseTraces;
    ops.commitResult = PhaseResult::Failed(32, c.file);
    ops.commitResult.cause = c.cause;
    FakeHost& h = Run(true);
    EXPECT_EQ(h.ended, 6);
    EXPECT_EQ(h.position, 4);
    std::vector<std::wstring> copying;
    for (const auto& e : record.events) {
      if (e.rfind(L"Copy:", 0) == 0 || e == L"Commit" || e == L"Abandon" || e.rfind(L"Staging:", 0) == 0) {
        copying.push_back(e);
      }
    }
    EXPECT_THAT(copying, ElementsAre(L"Staging:D:\\Prog", L"Copy:C:\\T\\AP1\\For Windows|C:\\W",
                                     L"Copy:C:\\T\\AP1\\QX-Folder|D:\\Prog", L"Commit", L"Abandon"));
    EXPECT_THAT(caseTraces.Lines(), Contains(c.trace));
    EXPECT_TRUE(EventsStartingWith(L"Run:").empty()) << "programs after the copy do not run";
    EXPECT_EQ(Record(L"ErrorCode"), L"6");
    EXPECT_EQ(Record(L"ErrorFile"), c.file);
    EXPECT_EQ(Record(L"ErrorDetail"), c.cause.empty() ? ErrorDetailText(32) : c.cause);
    EXPECT_THAT(EventsStartingWith(L"Delete"),
                ElementsAre(L"DeleteFile:C:\\T\\info.ini", L"DeleteFile:C:\\T\\AP1.zip", L"DeleteTree:C:\\T\\AP1"));
  }
}

// What a killed run left is put right once the programs are stopped and
// before the version gate reads the product; when that fails, the run ends
// there as a failed update naming the file.
TEST_F(DriverTest, AnInterruptedCopyIsPutRightBeforeTheGateOrEndsTheRun) {
  ops.description.isCheckVer = 1;
  ops.description.checkVersion = L"1.4";
  Run(true);
  const auto repair = std::find(record.events.begin(), record.events.end(), L"Repair:D:\\Prog");
  const auto stopped = std::find(record.events.begin(), record.events.end(), L"Progress:1");
  const auto gate = std::find(record.events.begin(), record.events.end(), L"Gate:D:\\Prog\\Prog.exe|1.4");
  ASSERT_NE(repair, record.events.end());
  EXPECT_LT(stopped, repair);
  EXPECT_LT(repair, gate);

  record.events.clear();
  ops.repairResult = PhaseResult::Failed(32, L"D:\\Prog\\Prog.exe");
  FakeHost& h = Run(true);
  EXPECT_EQ(h.ended, 6);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorFile"), L"D:\\Prog\\Prog.exe");
  EXPECT_TRUE(EventsStartingWith(L"Gate:").empty());
  EXPECT_TRUE(EventsStartingWith(L"Export:").empty());
  EXPECT_TRUE(EventsStartingWith(L"Staging:").empty());
}

TEST_F(DriverTest, AbsentPayloadFoldersAreSkipped) {
  ops.existing = {L"D:\\Prog"};
  FakeHost& h = Run(true);
  EXPECT_TRUE(EventsStartingWith(L"Copy:").empty());
  EXPECT_EQ(h.ended, 0);
}

TEST_F(DriverTest, RunListProgramsRunBeforeAndAfterTheCopyInListOrder) {
  ops.description.runList = {
      {0, 0, L"before.exe"},        // from the patch, before
      {1, 1, L"direct.exe"},        // install folder, after
      {0, 2, L"both.exe"},          // from the patch, before and after
      {1, 0, L"deep.exe"},          // found in the install folder's tree
      {1, 1, L"nowhere.exe"},       // found nowhere
  };
  ops.existing.insert(L"D:\\Prog\\direct.exe");
  ops.found[L"deep.exe"] = L"D:\\Prog\\sub\\deep.exe";
  Run(true);

  std::vector<std::wstring> runsAndCopies;
  for (const auto& e : record.events)
    if (e.rfind(L"Run:", 0) == 0 || e.rfind(L"Copy:", 0) == 0 || e.rfind(L"Sleep:", 0) == 0)
      runsAndCopies.push_back(e);
  EXPECT_THAT(runsAndCopies,
              ElementsAreArray(std::vector<std::wstring>{
                  L"Run:\"C:\\T\\AP1\\PosRunExe\\0\\before.exe\"", L"Sleep:200",
                  L"Run:\"C:\\T\\AP1\\PosRunExe\\2\\both.exe\"", L"Sleep:200",
                  L"Run:\"D:\\Prog\\sub\\deep.exe\"", L"Sleep:200",
                  L"Copy:C:\\T\\AP1\\QX-Folder|D:\\Prog",
                  L"Run:\"D:\\Prog\\direct.exe\"", L"Sleep:200",
                  L"Run:\"C:\\T\\AP1\\PosRunExe\\2\\both.exe\"", L"Sleep:200",
                  L"Run:\"\"", L"Sleep:200"}));
  EXPECT_THAT(EventsStartingWith(L"Find:"),
              ElementsAre(L"Find:D:\\Prog|deep.exe", L"Find:D:\\Prog|nowhere.exe"));
}

// The payload's files may stay in the archive for the copy only when nothing
// can look into the work folder between the unpacking and the copy (the
// plan's decision, tested in full in tests/rules/run_plan_test.cpp); the
// archive is let go after the copy, before it is deleted.
TEST_F(DriverTest, FilesStayInTheArchiveOnlyWhenNothingLooksIntoTheWorkFolder) {
  const std::vector<std::wstring> both = {L"C:\\T\\AP1\\For Windows", L"C:\\T\\AP1\\QX-Folder"};
  struct Case {
    const char* name;
    std::vector<RunEntry> runList;
    bool workFolderThere;
    bool held;
  };
  const Case cases[] = {
      {"no run list", {}, false, true},
      {"a program before the copy", {{1, 1, L"a.exe"}, {1, 0, L"b.exe"}}, false, false},
      {"a work folder left by an earlier run", {}, true, false},
  };
  for (const Case& c : cases) {
    record.events.clear();
    ops.archiveClosedAt.clear();
    ops.description.runList = c.runList;
    ops.existing = {L"D:\\Prog", L"C:\\T\\AP1\\QX-Folder"};
    if (c.workFolderThere) ops.existing.insert(L"C:\\T\\AP1");
    Run(true);
    EXPECT_EQ(ops.heldFolders, c.held ? both : std::vector<std::wstring>{}) << c.name;
    // A held folder is installed from the archive, the others copied.
    EXPECT_EQ(ops.heldInstalls, c.held ? std::vector<std::wstring>{L"C:\\T\\AP1\\QX-Folder"}
                                       : std::vector<std::wstring>{})
        << c.name;
    ops.heldInstalls.clear();
    ASSERT_EQ(ops.archiveClosedAt.size(), 1u) << c.name;
    const size_t closed = ops.archiveClosedAt[0];
    const auto copy = std::find(record.events.begin(), record.events.end(), L"Copy:C:\\T\\AP1\\QX-Folder|D:\\Prog");
    const auto deleted = std::find(record.events.begin(), record.events.end(), L"DeleteFile:C:\\T\\AP1.zip");
    EXPECT_GT(closed, static_cast<size_t>(copy - record.events.begin())) << c.name;
    EXPECT_LE(closed, static_cast<size_t>(deleted - record.events.begin())) << c.name;
  }
}

// The work folder named by ZipName is deleted at the end of a run; a name
// that reaches outside it must not turn that into deleting the Common
// Templates folder or anything beyond.
TEST_F(DriverTest, UnsafeZipNameFailsTheUpdateWithoutExportingOrDeleting) {
  for (const wchar_t* name : {L"", L"..", L"..\\..\\Windows", L"a/b"}) {
    record.events.clear();
    ops.description.zipName = name;
    FakeHost& h = Run(true);
    EXPECT_EQ(h.ended, 6) << name;
    EXPECT_TRUE(EventsStartingWith(L"Export:").empty()) << name;
    EXPECT_TRUE(EventsStartingWith(L"DeleteTree:").empty()) << name;
    EXPECT_EQ(Record(L"ErrorCode"), L"6");
  }
}

// Operations that throw where the case says, as an allocation of a large
// payload can in a 32-bit process.
class ThrowingOps : public FakeOps {
 public:
  using FakeOps::FakeOps;
  std::wstring throwIn;

  SignatureOutcome CheckOwnSignature(const std::wstring& program) override {
    ThrowIf(L"CheckSignature");
    return FakeOps::CheckOwnSignature(program);
  }
  Description ReadDescription(const std::wstring& path) override {
    ThrowIf(L"ReadDescription");
    return FakeOps::ReadDescription(path);
  }
  PhaseResult ExportDataToExe(const std::wstring& target, const std::wstring& source) override {
    ThrowIf(L"Export");
    return FakeOps::ExportDataToExe(target, source);
  }
  PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to, FileStaging& staging) override {
    ThrowIf(L"Copy");
    return FakeOps::CopyFolderTree(from, to, staging);
  }
  int RunHiddenAndWait(const std::wstring& commandLine) override {
    ThrowIf(L"Run");
    return FakeOps::RunHiddenAndWait(commandLine);
  }
  void DeleteFolderTree(const std::wstring& folder) override {
    ThrowIf(L"DeleteTree");
    FakeOps::DeleteFolderTree(folder);
  }

 private:
  void ThrowIf(const wchar_t* name) {
    if (throwIn == name) throw std::bad_alloc();
  }
};

// Whatever an operation throws, the run ends: silent with a record of code
// 6, interactive with the failure message; the dialog is ended with 6 once.
TEST_F(DriverTest, AThrowingOperationEndsTheRunAsAFailedUpdate) {
  for (const wchar_t* throwIn : {L"CheckSignature", L"ReadDescription", L"Export", L"Run", L"Copy", L"DeleteTree"}) {
    for (bool silent : {true, false}) {
      SCOPED_TRACE(std::wstring(throwIn) + (silent ? L" silent" : L" interactive"));
      RunRecord throwingRecord;
      ThrowingOps throwing(throwingRecord);
      throwing.description = ops.description;
      throwing.description.runList = {{0, 0, L"before.exe"}};
      throwing.existing = ops.existing;
      throwing.throwIn = throwIn;
      WriteResultRecord(log.path() + L"\\Patch.log", L"Updated successfully.", L"0");
      FakeHost h(throwingRecord, silent, log.path() + L"\\Patch.log");

      RunUpdate(h, throwing);

      EXPECT_EQ(h.ended, 6);
      EXPECT_EQ(std::count_if(throwingRecord.events.begin(), throwingRecord.events.end(),
                              [](const std::wstring& e) { return e.rfind(L"End:", 0) == 0; }),
                1);
      EXPECT_EQ(throwingRecord.events.back(), L"End:6");
      if (silent) {
        EXPECT_EQ(Record(L"ErrorWord"), kFailureText);
        EXPECT_EQ(Record(L"ErrorCode"), L"6");
      } else {
        EXPECT_THAT(throwingRecord.events, Contains(std::wstring(L"Message:") + h.Caption() + L"|" + kFailureText));
        EXPECT_EQ(Record(L"ErrorCode"), L"0") << "an interactive run never touches the log";
      }
    }
  }
}

}  // namespace

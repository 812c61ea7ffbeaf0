// The staged copy on real files: a copy killed at any point of its commit
// is put right by the next run from its journal, and a commit that cannot
// finish puts everything back. The states are made here as a kill leaves
// them; tests/e2e kills real runs.

#include "system/staged_copy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "system/folder_tree.h"
#include "system/staged_journal.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_state.h"

namespace {

const std::wstring kToken = L"00C0FFEE";

class StagedCopyTest : public ::testing::Test {
 protected:
  // The product before a run: a.dll and b.dll old; the run replaces both
  // and adds sub\c.dll in a folder of its own.
  void SetUp() override {
    DeleteFolderTree(install_);
    WriteBytes(a_, "old a");
    WriteBytes(b_, "old b");
    ASSERT_TRUE(::SetFileAttributesW(b_.c_str(), FILE_ATTRIBUTE_READONLY));
    before_ = TreeState(install_);
  }

  // The journal as a run writes it, up to `stage`; `cut` units of its end
  // cut off, as a kill in the middle of a write leaves it.
  void WriteJournal(JournalStage stage, size_t cut = 0) {
    std::wstring text = JournalStartLine(kToken) + JournalFileLine({a_, true}) + JournalFileLine({b_, true}) +
                        JournalFolderLine(sub_) + JournalFileLine({c_, false});
    if (stage != JournalStage::kStaging) text += JournalStageLine(JournalStage::kCommitting);
    if (stage == JournalStage::kCommitted) text += JournalStageLine(JournalStage::kCommitted);
    const std::string bytes = JournalBytes(text);
    WriteBytes(journal_, bytes.substr(0, bytes.size() - cut));
  }
  std::wstring Staged(const std::wstring& target) const { return StagedName(target, kToken); }
  std::wstring Aside(const std::wstring& target) const { return AsideName(target, kToken); }
  void Move(const std::wstring& from, const std::wstring& to) {
    ASSERT_TRUE(::MoveFileExW(from.c_str(), to.c_str(), 0)) << ::GetLastError();
  }
  void StageAll() {
    WriteBytes(Staged(a_), "new a");
    WriteBytes(Staged(b_), "new b");
    ASSERT_TRUE(::SetFileAttributesW(Staged(b_).c_str(), FILE_ATTRIBUTE_READONLY));
    MakeFolders(sub_);
    WriteBytes(Staged(c_), "new c");
  }
  void ExpectAsBefore(const char* what) {
    EXPECT_EQ(TreeState(install_), before_) << what;
  }
  void ExpectNew(const char* what) {
    EXPECT_EQ(ReadBytes(a_), "new a") << what;
    EXPECT_EQ(ReadBytes(b_), "new b") << what;
    EXPECT_EQ(ReadBytes(c_), "new c") << what;
    EXPECT_EQ(TreePaths(install_), (std::vector<std::wstring>{L"a.dll", L"b.dll", L"sub", L"sub\\c.dll"})) << what;
  }

  TempDir dir_;
  const std::wstring install_ = dir_ / L"Prog";
  const std::wstring a_ = install_ + L"\\a.dll";
  const std::wstring b_ = install_ + L"\\b.dll";
  const std::wstring sub_ = install_ + L"\\sub";
  const std::wstring c_ = sub_ + L"\\c.dll";
  const std::wstring journal_ = install_ + L"\\" + kCopyJournalName;
  std::vector<std::string> before_;
};

// Before its commit was over, a killed copy is undone, whichever rename it
// had reached; after it, only the moved-aside files go.
TEST_F(StagedCopyTest, AKilledCommitIsPutRightFromEveryState) {
  const std::vector<std::pair<const char*, int>> undone = {
      {"staging, half staged", 0}, {"staged, commit not begun", 1}, {"a moved aside", 2}, {"a replaced", 3},
      {"b moved aside", 4},        {"b replaced", 5},               {"c in place", 6},
  };
  for (const auto& [what, renames] : undone) {
    SetUp();
    if (renames == 0) {
      WriteJournal(JournalStage::kStaging);
      WriteBytes(Staged(a_), "new a");
      MakeFolders(sub_);
    } else {
      StageAll();
      WriteJournal(JournalStage::kCommitting);
      const std::vector<std::pair<std::wstring, std::wstring>> steps = {
          {a_, Aside(a_)}, {Staged(a_), a_}, {b_, Aside(b_)}, {Staged(b_), b_}, {Staged(c_), c_}};
      for (int i = 0; i < renames - 1; ++i) Move(steps[i].first, steps[i].second);
    }
    const PhaseResult repaired = RepairInterruptedCopy(install_);
    EXPECT_TRUE(repaired.done) << what;
    ExpectAsBefore(what);
  }
  // Committed: the asides, one already gone, the other still there.
  StageAll();
  WriteJournal(JournalStage::kCommitted);
  Move(a_, Aside(a_));
  Move(Staged(a_), a_);
  Move(b_, Aside(b_));
  Move(Staged(b_), b_);
  Move(Staged(c_), c_);
  ASSERT_TRUE(::SetFileAttributesW(Aside(a_).c_str(), FILE_ATTRIBUTE_NORMAL) && ::DeleteFileW(Aside(a_).c_str()));
  EXPECT_TRUE(RepairInterruptedCopy(install_).done);
  ExpectNew("committed");
}

// The line that says the commit began, cut short: the commit had not begun
// (it starts only once that line is on the disk), so the copy is undone.
TEST_F(StagedCopyTest, AStageLineCutShortCountsForNothing) {
  StageAll();
  WriteJournal(JournalStage::kCommitting, 3);
  EXPECT_TRUE(RepairInterruptedCopy(install_).done);
  ExpectAsBefore("cut short");
  EXPECT_TRUE(RepairInterruptedCopy(install_).done) << "nothing left to do";
}

// What cannot be put back now (a file that another program holds) fails
// the repair, naming it; the journal stays, and a later run finishes it.
TEST_F(StagedCopyTest, ARepairThatCannotFinishKeepsItsJournalForTheNextRun) {
  StageAll();
  WriteJournal(JournalStage::kCommitting);
  Move(a_, Aside(a_));
  Move(Staged(a_), a_);
  {
    UniqueFile holder(::CreateFileW(a_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());
    const PhaseResult repaired = RepairInterruptedCopy(install_);
    EXPECT_FALSE(repaired.done);
    EXPECT_EQ(repaired.where, a_);
    EXPECT_TRUE(Exists(journal_));
  }
  EXPECT_TRUE(RepairInterruptedCopy(install_).done);
  ExpectAsBefore("second repair");
}

// The run's own staging, start to end: a commit leaves the files and
// nothing else; a staging that is let go leaves the tree as it was.
TEST_F(StagedCopyTest, ACommitLeavesOnlyTheFilesAndAnAbandonedOneNothing) {
  for (const bool commit : {false, true}) {
    SetUp();
    StagedCopy staging(install_);
    std::wstring staged;
    const std::pair<std::wstring, const char*> files[] = {{a_, "new a"}, {b_, "new b"}, {c_, "new c"}};
    for (const auto& [target, bytes] : files) {
      if (target == c_) {
        ASSERT_EQ(staging.MakeFolder(sub_), 0u);
      }
      ASSERT_EQ(staging.Add(target, ::GetFileAttributesW(target.c_str()), &staged), 0u);
      WriteBytes(staged, bytes);
    }
    EXPECT_TRUE(Exists(journal_));
    EXPECT_EQ(ReadBytes(a_), "old a") << "nothing changes before the commit";
    if (!commit) {
      EXPECT_TRUE(staging.Abandon().done);
      ExpectAsBefore("abandoned");
      continue;
    }
    EXPECT_TRUE(staging.Commit().done);
    ExpectNew("committed");
  }
}

// A journal that names a new file elsewhere, with nothing of a run beside
// it (as one planted by whoever may write to the install folder would):
// the file stays; the journal's own folder is put right.
TEST_F(StagedCopyTest, AJournalRemovesNewFilesOnlyInItsOwnFolder) {
  const std::wstring elsewhere = dir_ / L"System\\kept.dll";
  WriteBytes(elsewhere, "not the run's");
  WriteBytes(c_, "new c");
  const std::string bytes = JournalBytes(JournalStartLine(kToken) + JournalFileLine({elsewhere, false}) +
                                         JournalFileLine({c_, false}) + JournalStageLine(JournalStage::kCommitting));
  WriteBytes(journal_, bytes);
  EXPECT_TRUE(RepairInterruptedCopy(install_).done);
  EXPECT_EQ(ReadBytes(elsewhere), "not the run's");
  EXPECT_FALSE(Exists(c_));
  EXPECT_FALSE(Exists(journal_));
}

// A folder where a file is to go is not moved aside as a file would be.
TEST_F(StagedCopyTest, AFolderInAFilesPlaceIsRefused) {
  StagedCopy staging(install_);
  MakeFolders(install_ + L"\\d.dll");
  std::wstring staged;
  EXPECT_EQ(staging.Add(install_ + L"\\d.dll", ::GetFileAttributesW((install_ + L"\\d.dll").c_str()), &staged),
            static_cast<uint32_t>(ERROR_ACCESS_DENIED));
}

}  // namespace

// The journal of a staged copy: its lines read back as written (and a line
// cut short by a kill does not count), and what putting the machine right
// does from every state a copy can be left in, given what exists on disk.

#include "system/staged_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::IsEmpty;

const std::wstring kToken = L"1A2B3C4D";

std::wstring Staged(const std::wstring& target) { return StagedName(target, kToken); }
std::wstring Aside(const std::wstring& target) { return AsideName(target, kToken); }

Journal TwoFiles(JournalStage stage) {
  Journal j;
  j.token = kToken;
  j.folders = {L"C:\\P\\new", L"C:\\P\\new\\deeper"};
  j.files = {{L"C:\\P\\a.dll", true}, {L"C:\\P\\new\\deeper\\b.dll", false}};
  j.stage = stage;
  return j;
}

std::wstring Text(const Journal& j, bool withStage = true) {
  std::wstring text = JournalStartLine(j.token);
  for (const std::wstring& f : j.folders) text += JournalFolderLine(f);
  for (const JournalFile& f : j.files) text += JournalFileLine(f);
  if (withStage && j.stage != JournalStage::kStaging) text += JournalStageLine(JournalStage::kCommitting);
  if (withStage && j.stage == JournalStage::kCommitted) text += JournalStageLine(JournalStage::kCommitted);
  return text;
}

// A step as text, for tables: "kind path -> target".
std::wstring Show(const RepairStep& s) {
  const wchar_t* kinds[] = {L"put back", L"remove", L"remove folder", L"discard"};
  return std::wstring(kinds[static_cast<int>(s.kind)]) + L" " + s.path +
         (s.kind == RepairStepKind::kPutBack ? L" -> " + s.target : std::wstring());
}

std::vector<std::wstring> Steps(const Journal& j, const std::set<std::wstring>& onDisk,
                                const std::wstring& removableIn = L"C:\\P\\") {
  const auto exists = [&](const std::wstring& p) { return onDisk.count(p) > 0; };
  const auto removable = [&](const std::wstring& p) { return p.compare(0, removableIn.size(), removableIn) == 0; };
  std::vector<std::wstring> shown;
  for (const RepairStep& s : RepairSteps(j, exists, removable)) {
    shown.push_back(Show(s));
  }
  return shown;
}

TEST(StagedJournalTest, NamesStayBesideTheTargetAndEndUnlikeIt) {
  EXPECT_EQ(Staged(L"C:\\P\\a.dll"), L"C:\\P\\a.dll.~1A2B3C4D.staged");
  EXPECT_EQ(Aside(L"C:\\P\\a.dll"), L"C:\\P\\a.dll.~1A2B3C4D.old");
  EXPECT_NE(Staged(L"C:\\P\\a.dll"), Aside(L"C:\\P\\a.dll"));
}

TEST(StagedJournalTest, LinesReadBackAsWrittenThroughTheirBytes) {
  for (const JournalStage stage : {JournalStage::kStaging, JournalStage::kCommitting, JournalStage::kCommitted}) {
    const Journal written = TwoFiles(stage);
    Journal read;
    ASSERT_TRUE(ParseJournal(JournalText(JournalBytes(Text(written))), &read));
    EXPECT_EQ(read.token, kToken);
    EXPECT_EQ(read.folders, written.folders);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[0].target, L"C:\\P\\a.dll");
    EXPECT_TRUE(read.files[0].replaces);
    EXPECT_EQ(read.files[1].target, L"C:\\P\\new\\deeper\\b.dll");
    EXPECT_FALSE(read.files[1].replaces);
    EXPECT_EQ(read.stage, stage);
  }
}

// A kill in the middle of a write leaves part of the last line (or part of
// a character): what was not ended does not count.
TEST(StagedJournalTest, ALineCutShortDoesNotCount) {
  const Journal j = TwoFiles(JournalStage::kStaging);
  const std::string whole = JournalBytes(Text(j) + JournalStageLine(JournalStage::kCommitting));
  const std::string lastLine = JournalBytes(JournalStageLine(JournalStage::kCommitting));
  for (size_t cut = 1; cut < lastLine.size(); ++cut) {
    Journal read;
    ASSERT_TRUE(ParseJournal(JournalText(whole.substr(0, whole.size() - cut)), &read)) << cut;
    EXPECT_EQ(read.stage, JournalStage::kStaging) << cut;
    EXPECT_EQ(read.files.size(), 2u) << cut;
  }
  Journal read;
  EXPECT_FALSE(ParseJournal(L"", &read)) << "killed before the first line was ended";
  EXPECT_FALSE(ParseJournal(L"tessara staged", &read));
  EXPECT_FALSE(ParseJournal(L"something else\n", &read));
  EXPECT_FALSE(ParseJournal(JournalStartLine(kToken) + L"rename a b\n", &read)) << "a line of no known kind";
}

// Every state that a kill can leave, and what puts it right. Files go back
// in the reverse of the commit's order, then the folders the run made,
// deepest first; after the commit only the moved-aside files go.
TEST(StagedJournalTest, RepairFromEveryStateAKillCanLeave) {
  const std::wstring a = L"C:\\P\\a.dll", b = L"C:\\P\\new\\deeper\\b.dll";
  const std::wstring folders[] = {L"remove folder C:\\P\\new\\deeper", L"remove folder C:\\P\\new"};
  const struct {
    const char* what;
    JournalStage stage;
    std::set<std::wstring> onDisk;
    std::vector<std::wstring> steps;
  } cases[] = {
      {"staging, only a staged", JournalStage::kStaging, {a, Staged(a)},
       {L"remove " + Staged(a), folders[0], folders[1]}},
      {"staging, both staged", JournalStage::kStaging, {a, Staged(a), Staged(b)},
       {L"remove " + Staged(b), L"remove " + Staged(a), folders[0], folders[1]}},
      // Before the commit a file at a new file's name is not this run's.
      {"staging, someone's b", JournalStage::kStaging, {a, b, Staged(a)},
       {L"remove " + Staged(a), folders[0], folders[1]}},
      {"commit not begun", JournalStage::kCommitting, {a, Staged(a), Staged(b)},
       {L"remove " + Staged(b), L"remove " + Staged(a), folders[0], folders[1]}},
      {"a moved aside", JournalStage::kCommitting, {Aside(a), Staged(a), Staged(b)},
       {L"remove " + Staged(b), L"put back " + Aside(a) + L" -> " + a, L"remove " + Staged(a), folders[0], folders[1]}},
      {"a in place", JournalStage::kCommitting, {Aside(a), a, Staged(b)},
       {L"remove " + Staged(b), L"put back " + Aside(a) + L" -> " + a, folders[0], folders[1]}},
      {"both in place", JournalStage::kCommitting, {Aside(a), a, b},
       {L"remove " + b, L"put back " + Aside(a) + L" -> " + a, folders[0], folders[1]}},
      {"committed, asides left", JournalStage::kCommitted, {Aside(a), a, b}, {L"discard " + Aside(a)}},
      {"committed, all gone", JournalStage::kCommitted, {a, b}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Steps(TwoFiles(c.stage), c.onDisk), c.steps) << c.what;
  }
}

// A new file in place leaves no trace of the run beside it: where the
// journal alone cannot be trusted, it stays. Everything that has a staged
// or moved-aside file beside it is put right all the same.
TEST(StagedJournalTest, ANewFileInPlaceGoesOnlyWhereItIsRemovable) {
  const std::wstring a = L"C:\\P\\a.dll", b = L"C:\\P\\new\\deeper\\b.dll";
  const std::set<std::wstring> onDisk = {Aside(a), a, b};
  EXPECT_EQ(Steps(TwoFiles(JournalStage::kCommitting), onDisk, L"C:\\Other\\"),
            (std::vector<std::wstring>{L"put back " + Aside(a) + L" -> " + a, L"remove folder C:\\P\\new\\deeper",
                                       L"remove folder C:\\P\\new"}));
}

TEST(StagedJournalTest, AJournalOfNothingNeedsNothing) {
  Journal j;
  j.token = kToken;
  const auto always = [](const std::wstring&) { return true; };
  EXPECT_THAT(RepairSteps(j, always, always), IsEmpty());
}

TEST(StagedJournalTest, SpaceIsEachFileInWholeUnits) {
  EXPECT_EQ(StagedFileSpace(0), 0u);
  EXPECT_EQ(StagedFileSpace(1), 4096u);
  EXPECT_EQ(StagedFileSpace(4096), 4096u);
  EXPECT_EQ(StagedFileSpace(4097), 8192u);
  EXPECT_EQ(StagedFileSpace(uint64_t{5} << 30), uint64_t{5} << 30);
}

}  // namespace

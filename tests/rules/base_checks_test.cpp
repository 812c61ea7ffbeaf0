// The checks of a base folder that a patch is made against, and of a
// packed patch's deltas: the likely slips are refused or warned of, each
// named by its cause.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pack/base_checks.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// In the cases below, unchanged is true only where hasBase is too, since a file with no
// counterpart has nothing to equal.
BaseSurveyFile File(const wchar_t* name, bool hasBase, bool unchanged) {
  BaseSurveyFile f;
  f.name = name;
  f.hasBase = hasBase;
  f.unchanged = unchanged;
  return f;
}

// One counterpart that differs is enough to accept the folder: with a.dll changed and b.dll equal
// there is neither refusal nor warning. New files don't count towards that: two equal files and
// new.txt are still refused, and the message counts 2, not 3. An empty list is refused too, as "0
// files".
TEST(BaseChecksTest, FolderWithoutCounterpartsOrWithTheNewVersionIsRefused) {
  const struct {
    const char* what;
    std::vector<BaseSurveyFile> files;
    std::wstring refusal;  // a part of it; empty: none
    // Compared whole and in order, unlike the refusal, so a refused case must also give no
    // warnings. With seven files of which six are new, the text names the first five and counts
    // the last as "1 more".
    std::vector<std::wstring> warnings;
  } cases[] = {
      {"the parent folder: nothing has a counterpart",
       {File(L"QX-Folder\\a.dll", false, false), File(L"QX-Folder\\b.dll", false, false)},
       L"--base C:\\old: none of the payload's 2 files below \"QX-Folder\" has a counterpart there",
       {}},
      {"the new version: every counterpart equal",
       {File(L"QX-Folder\\a.dll", true, true), File(L"QX-Folder\\b.dll", true, true),
        File(L"QX-Folder\\new.txt", false, false)},
       L"--base C:\\old: each of the 2 files with a counterpart there equals it: that is the new version", {}},
      {"one file, equal", {File(L"QX-Folder\\a.dll", true, true)}, L"the one file with a counterpart there equals it",
       {}},
      {"no product file at all", {}, L"none of the payload's 0 files", {}},
      {"the right folder", {File(L"QX-Folder\\a.dll", true, false), File(L"QX-Folder\\b.dll", true, true)}, L"", {}},
      {"one file new",
       {File(L"QX-Folder\\a.dll", true, false), File(L"QX-Folder\\new.txt", false, false)},
       L"",
       {L"--base C:\\old: 1 file of 2 below \"QX-Folder\" has no counterpart there and is carried whole: "
        L"QX-Folder\\new.txt"}},
      {"many files new: five named",
       {File(L"a", true, false), File(L"1", false, false), File(L"2", false, false), File(L"3", false, false),
        File(L"4", false, false), File(L"5", false, false), File(L"6", false, false)},
       L"",
       {L"--base C:\\old: 6 files of 7 below \"QX-Folder\" have no counterpart there and are carried whole: "
        L"1, 2, 3, 4, 5, ... (1 more)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BaseVerdict v = JudgeBaseFolder(L"C:\\old", c.files);
    // Every string contains the empty string, so HasSubstr alone would let an unexpected refusal
    // pass in the cases that expect none.
    if (c.refusal.empty()) {
      EXPECT_THAT(v.refusal, IsEmpty());
    } else {
      EXPECT_THAT(v.refusal, HasSubstr(c.refusal));
    }
    EXPECT_EQ(v.warnings, c.warnings);
  }
}

// The version is matched by its numbers, not its spelling: "1, 4, 0, 4" passes a gate that lists
// 1.4.0.4.
TEST(BaseChecksTest, BaseProgramMustPassTheVersionGate) {
  Description gate;
  gate.fileName = L"Tide.exe";
  gate.isCheckVer = 1;
  gate.checkVersion = L"1.4.0.5 or 1.4.0.4";
  // Differs from gate in the switch alone, so that version 9.9 passing shows that isCheckVer
  // decides, not an empty list.
  Description off = gate;
  off.isCheckVer = 0;
  const struct {
    const char* what;
    Description d;
    // A missing program only warns, while one that is found with an empty version is refused; both
    // cases pass L"" and differ in this flag.
    bool found;
    std::wstring version;
    std::wstring refusal;  // empty: none
    // Only the number is checked here, not the wording.
    size_t warnings;
  } cases[] = {
      {"accepted version", gate, true, L"1.4.0.5", L"", 0},
      {"the other accepted version", gate, true, L"1, 4, 0, 4", L"", 0},
      {"the new version",
       gate,
       true,
       L"1.4.0.6",
       L"--base C:\\old: its program \"Tide.exe\" (FileName) has version \"1.4.0.6\", which the version gate refuses "
       L"(CheckVersion \"1.4.0.5 or 1.4.0.4\"): give the version that this patch updates",
       0},
      {"no version resource", gate, true, L"", L"--base C:\\old: its program \"Tide.exe\" (FileName) has version \"\"", 0},
      {"program missing", gate, false, L"", L"", 1},
      {"gate off: nothing to check", off, true, L"9.9", L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BaseVerdict v = JudgeBaseProgram(L"C:\\old", c.d, c.found, c.version);
    if (c.refusal.empty()) {
      EXPECT_THAT(v.refusal, IsEmpty());
    } else {
      EXPECT_THAT(v.refusal, HasSubstr(c.refusal));
    }
    EXPECT_EQ(v.warnings.size(), c.warnings);
  }
}

TEST(BaseChecksTest, PackedDeltasThatMakeTheirOwnBaseAreWarnedOf) {
  // Both sizes are 10, so only the hashes tell this delta from one that makes its own base.
  DeltaHeader changed;
  changed.baseSize = 10;
  changed.baseHash.fill(1);
  changed.resultSize = 10;
  changed.resultHash.fill(2);
  DeltaHeader same = changed;
  same.resultHash = same.baseHash;
  DeltaHeader sameHashOtherSize = same;  // cannot be, but the sizes are compared too
  sameHashOtherSize.resultSize = 11;

  // Names and headers are paired by position.
  EXPECT_THAT(JudgePackedDeltas({L"a", L"b"}, {changed, sameHashOtherSize}), IsEmpty());
  // With no deltas, "every delta makes its own base" would hold trivially; the empty patch must
  // still give no warning.
  EXPECT_THAT(JudgePackedDeltas({}, {}), IsEmpty());
  // When all deltas are affected, one warning names them together and blames the base folder.
  EXPECT_THAT(JudgePackedDeltas({L"a", L"b"}, {same, same}),
              ElementsAre(L"every delta makes its own base (a, b): the patch was made against the new version, and "
                          L"a patch made so fails with code 6 on every machine that has the version it is for"));
  // One of two is a different slip: only b is named, and the text speaks of unchanged files, not
  // of a wrong base.
  EXPECT_THAT(JudgePackedDeltas({L"a", L"b"}, {changed, same}),
              ElementsAre(L"1 delta makes its own base, of files that did not change (b): where a user changed one, "
                          L"the run ends with code 6; packed again, unchanged files are left out"));
}

}  // namespace

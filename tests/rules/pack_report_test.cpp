// What the pack tool says of its work: progress lines and the table of what
// became of each file, with totals that add up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pack/pack_report.h"

namespace {

using ::testing::ElementsAre;

// The cases sit on both sides of the first comma: 999 has none, while 1000 gives 1,000 with its
// zeros kept. The last, 1,000,000,000,000, does not fit in 32 bits, so a narrower count on the way
// would change the text.
TEST(PackReportTest, NumbersAreGroupedByThousands) {
  const struct {
    uint64_t n;
    std::wstring text;
  } cases[] = {{0, L"0"}, {999, L"999"}, {1000, L"1,000"}, {9432100, L"9,432,100"}, {1000000000000, L"1,000,000,000,000"}};
  for (const auto& c : cases) EXPECT_EQ(GroupedNumber(c.n), c.text);
}

TEST(PackReportTest, ProgressSaysWhichFileAndHowFarAlong) {
  // The three sizes are, in order, that of the file now being packed, the bytes done and the bytes
  // in all; only the last two go into the brackets.
  EXPECT_EQ(ProgressLine(3, 7, L"AP1/QX-Folder/a.dll", 9432100, 12000000, 30000000),
            L"packing 3 of 7: AP1/QX-Folder/a.dll, 9,432,100 bytes (12,000,000 of 30,000,000 bytes done)");
}

// The size of the file compressed whole is exact, or only what its
// compression had made when it stopped once past the delta's size.
TEST(PackReportTest, DeltaSaysWhatTheFileCompressedCameTo) {
  const struct {
    // The two flags act independently: set puts the words about distinct bases in front, partly
    // adds "at least" before the number. All four combinations are listed.
    bool set, partly;
    uint64_t compressed;
    std::wstring why;
  } cases[] = {
      {false, false, 1234567, L"smaller than the file compressed (1,234,567 bytes)"},
      {false, true, 9300001, L"smaller than the file compressed (at least 9,300,001 bytes)"},
      {true, false, 812, L"a set of deltas, one per distinct base; smaller than the file compressed (812 bytes)"},
      {true, true, 4000000,
       L"a set of deltas, one per distinct base; smaller than the file compressed (at least 4,000,000 bytes)"},
  };
  // The call takes the size before partly, unlike the order of the struct's fields.
  for (const auto& c : cases) EXPECT_EQ(DeltaWhy(c.set, c.compressed, c.partly), c.why);
}

TEST(PackReportTest, TableHasARowPerFileAndTotals) {
  const std::vector<PackRow> rows = {
      {L"AP1/QX-Folder/big.exe", PackedAs::kDelta, 9432100, 812345, L"smaller than the file compressed"},
      {L"AP1/QX-Folder/new.txt", PackedAs::kWhole, 2000, 300, L"no counterpart in --base"},
      {L"AP1/QX-Folder/random.bin", PackedAs::kStored, 200000, 200000, L"compression makes it no smaller"},
      {L"AP1/QX-Folder/same.dll", PackedAs::kLeftOut, 5000, 0, L"equal to its counterpart in --base"},
      {L"AP1/For Windows/x.dll", PackedAs::kWhole, 10, 8, L""},
  };
  // Columns are as wide as their longest text, totals included: packed needs 9 characters for
  // 1,012,653, though no single row exceeds 7. The left-out file still adds its 5,000 bytes to the
  // size total and 0 to packed. An empty reason also drops the colon after the name.
  EXPECT_THAT(PackTable(rows),
              ElementsAre(L"as             size     packed  name: why",
                          L"delta     9,432,100    812,345  AP1/QX-Folder/big.exe: smaller than the file compressed",
                          L"whole         2,000        300  AP1/QX-Folder/new.txt: no counterpart in --base",
                          L"stored      200,000    200,000  AP1/QX-Folder/random.bin: compression makes it no smaller",
                          L"left out      5,000          0  AP1/QX-Folder/same.dll: equal to its counterpart in --base",
                          L"whole            10          8  AP1/For Windows/x.dll",
                          L"total     9,639,110  1,012,653  5 files (1 delta, 2 whole, 1 stored, 1 left out)"));
  const std::vector<PackRow> two = {{L"a", PackedAs::kDelta, 10, 1, L""}, {L"b", PackedAs::kDelta, 10, 1, L""}};
  // Only "delta" takes a plural, as "2 whole" above shows, and kinds with no files are not
  // mentioned.
  EXPECT_EQ(PackTable(two).back(), L"total       20       2  2 files (2 deltas)");
  // With no rows the headings set the widths of the number columns, the first column keeps its 8
  // characters, and the total has no brackets.
  EXPECT_THAT(PackTable({}), ElementsAre(L"as        size  packed  name: why", L"total        0       0  0 files"));
}

}  // namespace

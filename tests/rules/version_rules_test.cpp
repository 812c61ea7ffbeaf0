// The version gate's rules on file version texts as the version resource
// gives them, without any program file.

#include "update/version_rules.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const wchar_t* text;
  InstalledVersion expected;
};

// A text with a comma in it is split at commas, otherwise at full stops. Parts that are missing
// read as 0 and parts past the fourth are dropped, so 8.3 gives 8, 3, 0, 0 and 1.2.3.4.5 gives 1,
// 2, 3, 4. A number too large for an int stops at 2147483647 instead of wrapping round.
TEST(VersionRulesTest, ParsesTheLeadingIntegerOfEachOfTheFirstFourParts) {
  const ParseCase cases[] = {
      {L"15, 11, 2, 0", {15, 11, 2, 0}},
      {L"8.3.2.7", {8, 3, 2, 7}},
      {L"8.3", {8, 3, 0, 0}},
      {L"15.11.2.0.b", {15, 11, 2, 0}},
      {L"", {0, 0, 0, 0}},
      {L"1.2.3.4.5", {1, 2, 3, 4}},
      {L"1,2.5,3", {1, 2, 3, 0}},          // comma wins: "2.5" reads as 2
      {L"7b.x.-2.+9", {7, 0, -2, 9}},      // letters end a number; signs count
      {L"1..3", {1, 0, 3, 0}},             // an empty part is a part
      {L"\t4.5", {4, 5, 0, 0}},            // other white space is skipped, not removed
      {L"99999999999.2", {2147483647, 2, 0, 0}},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParseInstalledVersion(c.text), c.expected) << c.text;
  }
}

// The separators are single characters, not the word "or": a run of blanks, o and r in whatever
// order ends a piece, and empty pieces are dropped. This is why " or ro " gives an empty list.
TEST(VersionRulesTest, SplitsAtEveryRunOfBlankLowerOAndLowerR) {
  using List = std::vector<std::wstring>;
  EXPECT_EQ(SplitAcceptedVersions(L"15.11.1.0 or 16.11"), (List{L"15.11.1.0", L"16.11"}));
  EXPECT_EQ(SplitAcceptedVersions(L"V15.11"), (List{L"V15.11"}));
  // The r of "Ver" is itself a separator, so "Ve" is left as a piece of its own. It has no digits
  // for a rendered version to match, and the 15.11 behind it still can.
  EXPECT_EQ(SplitAcceptedVersions(L"Ver15.11"), (List{L"Ve", L"15.11"}));
  EXPECT_EQ(SplitAcceptedVersions(L"  8.3 or  or "), (List{L"8.3"}));
  EXPECT_EQ(SplitAcceptedVersions(L"OR8.3"), (List{L"OR8.3"}));  // upper case does not split
  EXPECT_EQ(SplitAcceptedVersions(L" or ro "), List{});
  EXPECT_EQ(SplitAcceptedVersions(L""), List{});
}

// The accepted version sets only how many numbers are written, one more than its full stops and at
// most four. Its own digits play no part, and the numbers are joined by full stops whatever
// separator the accepted version uses.
TEST(VersionRulesTest, RendersAsManyNumbersAsTheAcceptedVersionHasParts) {
  const InstalledVersion v{15, 11, 2, 0};
  EXPECT_EQ(RenderInstalledVersion(v, L"NONE"), L"15");
  EXPECT_EQ(RenderInstalledVersion(v, L"15,11,1,0"), L"15");  // commas are not counted
  EXPECT_EQ(RenderInstalledVersion(v, L"16.11"), L"15.11");
  EXPECT_EQ(RenderInstalledVersion(v, L"1.2.3"), L"15.11.2");
  EXPECT_EQ(RenderInstalledVersion(v, L"1.2.3.4"), L"15.11.2.0");
  EXPECT_EQ(RenderInstalledVersion(v, L"1.2.3.4.5.6"), L"15.11.2.0");
  EXPECT_EQ(RenderInstalledVersion({0, 7, 0, 0}, L"00.07"), L"0.7");  // no leading zeros
  // The lowest int is written as a subtraction because 2147483648 by itself is not an int.
  EXPECT_EQ(RenderInstalledVersion({-2, 2147483647, -2147483647 - 1, 0}, L"1.2.3.4"),
            L"-2.2147483647.-2147483648.0");
}

struct SubBlockCase {
  uint16_t language;
  uint16_t codePage;
  const char* expected;
};

// The language comes first and the code page second, each padded to four digits. The cases give
// code pages in decimal: 1200 is 04B0 and 950 is 03B6.
TEST(VersionRulesTest, NamesTheStringTableOfATranslationInUpperCaseHexadecimal) {
  const SubBlockCase cases[] = {
      {0x0409, 1200, "\\StringFileInfo\\040904B0\\FileVersion"},
      {0x0404, 950, "\\StringFileInfo\\040403B6\\FileVersion"},
      {0, 0, "\\StringFileInfo\\00000000\\FileVersion"},
      {0xFFFF, 0xABCD, "\\StringFileInfo\\FFFFABCD\\FileVersion"},
      {0x1, 0x10, "\\StringFileInfo\\00010010\\FileVersion"},
  };
  for (const SubBlockCase& c : cases) {
    EXPECT_EQ(FileVersionSubBlock(c.language, c.codePage), c.expected) << c.language << " " << c.codePage;
  }
}

struct GateCase {
  const wchar_t* fileVersion;
  const wchar_t* checkVersion;
  bool accepted;
};

TEST(VersionRulesTest, AcceptsOnlyWhereSomeAcceptedVersionMatches) {
  const GateCase cases[] = {
      {L"15.11.1.0", L"15.11.1.0 or 16.11", true},
      {L"16.11.0.5", L"15.11.1.0 or 16.11", true},   // second accepted version
      {L"15.11.1.3", L"15.11.1.0", false},
      {L"15, 11, 1, 0", L"15.11.1.0", true},
      {L"15.11.2.0", L"15.11.2.0b", true},           // letter suffix
      {L"15.11.0.0", L"V15.11", true},               // letter prefix
      {L"15.11.0.0", L"Ver15.11", true},             // "Ve" and "15.11"
      {L"15.11.1.0", L"15,11,1,0", true},            // first number "15" stands alone in it
      {L"11.0.0.0", L"15,11,1,0", true},
      {L"1.0.0.0", L"15,11,1,0", true},
      {L"5.0.0.0", L"15,11,1,0", false},             // only inside "15"
      {L"8.3.0.0", L"8.3 or ", true},
      {L"", L"0.0.0.0", true},                       // no version text reads as 0.0.0.0
      {L"", L"NONE", false},
      {L"15.11.1.0", L"", false},
      {L"15.11.1.0", L" or  or", false},
      // Glued digits no longer count as a match.
      {L"18.3.0.0", L"8.3", false},
      {L"8.3.0.0", L"18.3", false},
      {L"15.11.1.10", L"15.11.1.1", false},
      {L"15.11.1.1", L"15.11.1.10", false},
      {L"15.11.1.10", L"15.11.1.10", true},
      {L"8.0.0.0", L"18_8", true},                    // a later, free occurrence counts
      {L"12345.0.0.0", L"NONE", false},              // rendered longer than accepted
  };
  for (const GateCase& c : cases) {
    EXPECT_EQ(AcceptsInstalledVersion(c.fileVersion, c.checkVersion), c.accepted)
        << "file version \"" << c.fileVersion << "\", CheckVersion \"" << c.checkVersion << "\"";
  }
}

// The gate takes text, so the numbers go back into the form it parses. All four are written with
// full stops and no comma, which makes the parser return the same four numbers.
std::wstring FileVersionText(const InstalledVersion& v) {
  return std::to_wstring(v[0]) + L"." + std::to_wstring(v[1]) + L"." + std::to_wstring(v[2]) + L"." +
         std::to_wstring(v[3]);
}

// The example is checked by the gate's own decision; where there is none, no
// version of small numbers or of the numbers written in the accepted version
// is accepted either.
TEST(VersionRulesTest, ExampleMatchingVersionAgreesWithTheGate) {
  // Where nothing matches, the text asks for something that rendering cannot produce. 15.011 would
  // need a second number with a leading zero, .5 and 1. lack a number on one side of the full
  // stop, 1..2 asks for three numbers but has none in the middle, and 99999999999 is a longer run
  // of digits than an int can give.
  const struct {
    const wchar_t* accepted;
    bool matchable;
  } cases[] = {
      {L"15.11.1.0", true}, {L"16.11", true},    {L"V15.11", true},    {L"15.11.2.0b", true},
      {L"15,11,1,0", true}, {L"8", true},        {L"0.0.0.0", true},   {L"1.2.3.4.5.6", true},
      {L"18_8", true},      {L"x1.2y", true},    {L"NONE", false},     {L"Ve", false},
      {L"15.011", false},   {L"01.2", false},    {L".5", false},       {L"1.", false},
      {L"1..2", false},     {L"99999999999", false}, {L"1.2.3", true}, {L"3.-1", false},
  };
  for (const auto& c : cases) {
    InstalledVersion example{};
    const bool found = ExampleMatchingVersion(c.accepted, &example);
    EXPECT_EQ(found, c.matchable) << c.accepted;
    if (found) {
      EXPECT_TRUE(AcceptsInstalledVersion(FileVersionText(example), c.accepted)) << c.accepted;
      continue;
    }
    // That no version matches can only be sampled: these numbers and each digit of the accepted
    // text are tried in the first two places.
    std::vector<int> numbers{0, 1, 2, 3, 5, 8, 10, 11, 15, 18, 99, 100};
    for (wchar_t d : std::wstring(c.accepted)) {
      if (d >= L'0' && d <= L'9') numbers.push_back(d - L'0');
    }
    // 2147483647 is where the parser stops large numbers, so the top of the range is tried too.
    // Duplicates in the list only repeat a check.
    for (const std::wstring& part : {std::wstring(L"15"), std::wstring(L"11"), std::wstring(L"2147483647")}) {
      numbers.push_back(std::stoi(part));
    }
    for (int a : numbers) {
      for (int b : numbers) {
        // The third and fourth numbers share one value to keep the search small: for 99999999999
        // the list holds 26 numbers, which makes 26 * 26 * 3 = 2028 versions.
        for (int e : {0, 1, 3}) {
          const InstalledVersion v{a, b, e, e};
          EXPECT_FALSE(AcceptsInstalledVersion(FileVersionText(v), c.accepted))
              << c.accepted << " accepts " << FileVersionText(v);
        }
      }
    }
  }
}

// This has to be the count that rendering uses, since both describe how much of the installed
// version is compared. Commas add nothing, so 15,11,1,0 compares one number.
TEST(VersionRulesTest, ComparesAsManyNumbersAsFullStopsPlusOneUpToFour) {
  EXPECT_EQ(ComparedNumberCount(L"NONE"), 1u);
  EXPECT_EQ(ComparedNumberCount(L"16.11"), 2u);
  EXPECT_EQ(ComparedNumberCount(L"15,11,1,0"), 1u);
  EXPECT_EQ(ComparedNumberCount(L"1.2.3.4.5"), 4u);
}

// The value goes in unsplit, straight after the V and with a blank before the closing full stop.
// An empty value leaves both in place.
TEST(VersionRulesTest, RefusalMessageCarriesTheWholeValue) {
  EXPECT_EQ(VersionRefusalMessage(L"15.11.1.0 or 16.11"),
            L"Unable to update the software. This patch is only compatible with V15.11.1.0 or 16.11 .");
  EXPECT_EQ(VersionRefusalMessage(L""),
            L"Unable to update the software. This patch is only compatible with V .");
}

}  // namespace

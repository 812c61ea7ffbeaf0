// The version gate's rules on file version texts as the version resource
// gives them, without any program file.

#include "update/version_rules.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const wchar_t* text;
  InstalledVersion expected;
};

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

TEST(VersionRulesTest, SplitsAtEveryRunOfBlankLowerOAndLowerR) {
  using List = std::vector<std::wstring>;
  EXPECT_EQ(SplitAcceptedVersions(L"15.11.1.0 or 16.11"), (List{L"15.11.1.0", L"16.11"}));
  EXPECT_EQ(SplitAcceptedVersions(L"V15.11"), (List{L"V15.11"}));
  EXPECT_EQ(SplitAcceptedVersions(L"Ver15.11"), (List{L"Ve", L"15.11"}));
  EXPECT_EQ(SplitAcceptedVersions(L"  8.3 or  or "), (List{L"8.3"}));
  EXPECT_EQ(SplitAcceptedVersions(L"OR8.3"), (List{L"OR8.3"}));  // upper case does not split
  EXPECT_EQ(SplitAcceptedVersions(L" or ro "), List{});
  EXPECT_EQ(SplitAcceptedVersions(L""), List{});
}

TEST(VersionRulesTest, RendersAsManyNumbersAsTheAcceptedVersionHasParts) {
  const InstalledVersion v{15, 11, 2, 0};
  EXPECT_EQ(RenderInstalledVersion(v, L"NONE"), L"15");
  EXPECT_EQ(RenderInstalledVersion(v, L"15,11,1,0"), L"15");  // commas are not counted
  EXPECT_EQ(RenderInstalledVersion(v, L"16.11"), L"15.11");
  EXPECT_EQ(RenderInstalledVersion(v, L"1.2.3"), L"15.11.2");
  EXPECT_EQ(RenderInstalledVersion(v, L"1.2.3.4"), L"15.11.2.0");
  EXPECT_EQ(RenderInstalledVersion(v, L"1.2.3.4.5.6"), L"15.11.2.0");
  EXPECT_EQ(RenderInstalledVersion({0, 7, 0, 0}, L"00.07"), L"0.7");  // no leading zeros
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

TEST(VersionRulesTest, RefusalMessageCarriesTheWholeValue) {
  EXPECT_EQ(VersionRefusalMessage(L"15.11.1.0 or 16.11"),
            L"Unable to update the software. This patch is only compatible with V15.11.1.0 or 16.11 .");
  EXPECT_EQ(VersionRefusalMessage(L""),
            L"Unable to update the software. This patch is only compatible with V .");
}

}  // namespace

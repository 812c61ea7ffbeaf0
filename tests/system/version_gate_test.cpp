// The version gate on real programs carrying version resources.

#include "update/version_gate.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace {

// The programs are expected in version_fixtures beside the test program; a name without a file
// there, such as "missing", still gives a path, which is how the absent-file cases are made.
std::wstring Fixture(const wchar_t* name) {
  return ThisProgramFolder() + L"\\version_fixtures\\" + name + L".exe";
}

// The text comes back as the resource spells it, commas and suffix included. A program without a
// file version, one without any version resource and an absent file all read as an empty string.
TEST(VersionGateTest, ReadsFileVersionOfTheFirstListedTranslation) {
  const struct {
    const wchar_t* fixture;
    const wchar_t* expected;
  } cases[] = {
      {L"version_dotted", L"15.11.1.0"},
      {L"version_comma", L"15, 11, 1, 0"},
      {L"version_two_part", L"18.3"},
      {L"version_suffixed", L"15.11.2.0.b"},
      {L"version_two_languages", L"1.5.0.0"},
      {L"version_no_file_version", L""},
      {L"version_none", L""},
      {L"missing", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileVersionText(Fixture(c.fixture)), c.expected) << c.fixture;
}

TEST(VersionGateTest, AcceptsOrRefusesWithTheWholeCheckVersionText) {
  const struct {
    const wchar_t* fixture;
    const wchar_t* checkVersion;
    bool accepted;
  } cases[] = {
      {L"version_dotted", L"15.11.1.0 or 16.11", true},
      {L"version_dotted", L"14.0 or 15.11", true},
      {L"version_dotted", L"15.11.1.3", false},
      {L"version_dotted", L"15.11.1", true},
      {L"version_comma", L"15.11.1.0", true},
      {L"version_comma", L"15,11,1,0", true},
      {L"version_two_part", L"18.3", true},
      {L"version_two_part", L"8.3", false},          // 18.3 is not 8.3
      {L"version_two_part", L"18.3.0.0", true},
      {L"version_suffixed", L"15.11.2.0b", true},
      {L"version_suffixed", L"V15.11", true},
      {L"version_two_languages", L"1.5", true},
      {L"version_two_languages", L"2.0", false},
      {L"version_none", L"0.0.0.0", true},           // no version reads as 0.0.0.0
      {L"version_none", L"NONE", false},
      {L"missing", L"15.11.1.0", false},
      {L"version_dotted", L"", false},
      {L"version_dotted", L" or ", false},
  };
  for (const auto& c : cases) {
    const GateResult result = CheckVersionGate(Fixture(c.fixture), c.checkVersion);
    EXPECT_EQ(result.accepted, c.accepted) << c.fixture << " / " << c.checkVersion;
    // An accepted file leaves the message empty. A refusal quotes the whole check text, not the
    // alternative that failed, and keeps a blank before the full stop.
    EXPECT_EQ(result.refusalMessage,
              c.accepted ? L""
                         : L"Unable to update the software. This patch is only compatible with V" +
                               std::wstring(c.checkVersion) + L" .")
        << c.fixture << " / " << c.checkVersion;
  }
}

}  // namespace

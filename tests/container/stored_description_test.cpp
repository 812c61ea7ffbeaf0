// The pack tool reads a stored description as a run reads info.ini: its
// sections through the profile functions, its ZipName through the
// program's own reader. [Info] is found as they find it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/same_path.h"
#include "tools/pack/description_text.h"
#include "tools/pack/descriptions.h"

namespace {

using ::testing::ElementsAre;

TEST(StoredDescriptionTest, InfoSectionIsFoundAsTheProfileFunctionsFindIt) {
  const struct {
    std::string text;
    bool hasInfo;
  } cases[] = {
      {"[Info]\r\n", true},
      {"  [ INFO ]\r\nx=1\r\n", true},
      {"[info]", true},
      {"[Infos]\r\nZipName=AP1\r\n", false},
      {"Info=1\r\n", false},
      {"; [Info]\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PreparedDescription p = PrepareDescription(c.text);
    ASSERT_TRUE(p.ok);
    const StoredDescription stored = ReadStoredDescription(p.stored);
    ASSERT_TRUE(stored.read);
    EXPECT_EQ(HasInfoSection(stored.sections, SameFileName), c.hasInfo);
  }
  EXPECT_THAT(ReadStoredDescription("[Infos]\r\n[PosRun0]\r\n").sections, ElementsAre(L"Infos", L"PosRun0"));
}

TEST(StoredDescriptionTest, UnicodeTextReadsAsWritten) {
  // "潮汐" in a section name and a ZipName, stored as UTF-16LE.
  const PreparedDescription p =
      PrepareDescription("[\xE6\xBD\xAE]\r\nx=1\r\n[Info]\r\nZipName=AP\xE6\xB1\x90\r\n");
  ASSERT_TRUE(p.ok);
  const StoredDescription stored = ReadStoredDescription(p.stored);
  ASSERT_TRUE(stored.read);
  EXPECT_THAT(stored.sections, ElementsAre(L"\x6F6E", L"Info"));
  EXPECT_EQ(stored.zipName, L"AP\x6C50");
  EXPECT_EQ(ReadStoredDescription("[Info]\r\nCaption=x\r\n").zipName, L"NONE");
}

}  // namespace

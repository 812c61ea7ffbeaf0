// What the pack tool stores for an author's description file: ASCII as
// given, any other text as UTF-16LE with its byte-order mark, LF line ends
// as CR LF, and a file that is no text refused with where it goes wrong.

#include "tools/pack/description_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/same_ascii_name.h"

namespace {

// UTF-16LE bytes of ASCII text.
std::string Wide(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, c) + '\0';
  return out;
}

const std::string kLe = "\xFF\xFE";
// "潮汐" (U+6F6E U+6C50): UTF-8 and UTF-16LE.
const std::string kTideUtf8 = "\xE6\xBD\xAE\xE6\xB1\x90";
const std::string kTideUtf16 = "\x6E\x6F\x50\x6C";

TEST(DescriptionTextTest, StoresWhatEveryWindowsReadsAsWritten) {
  const struct {
    const char* name;
    std::string written;
    std::string stored;
    std::vector<std::string> changes;  // beginnings of the notes, in order
  } cases[] = {
      {"ASCII with CR LF is kept byte for byte", "[Info]\r\nZipName=AP1\r\n", "[Info]\r\nZipName=AP1\r\n", {}},
      {"no line end at the end", "[Info]\r\nZipName=AP1", "[Info]\r\nZipName=AP1", {}},
      {"LF line ends get CR", "[Info]\nZipName=AP1\n", "[Info]\r\nZipName=AP1\r\n", {"LF line ends"}},
      {"mixed line ends", "[Info]\r\nCaption=x\nZipName=AP1\r\n", "[Info]\r\nCaption=x\r\nZipName=AP1\r\n",
       {"LF line ends"}},
      {"UTF-8 mark on ASCII text is dropped", "\xEF\xBB\xBF[Info]\r\n", "[Info]\r\n", {"stored as ASCII"}},
      {"UTF-16LE ASCII text is stored as ASCII", kLe + Wide("[Info]\r\n"), "[Info]\r\n", {"stored as ASCII"}},
      {"UTF-8 Chinese", "[Info]\r\nCaption=" + kTideUtf8 + "\r\n",
       kLe + Wide("[Info]\r\nCaption=") + kTideUtf16 + Wide("\r\n"), {"stored as UTF-16LE"}},
      {"UTF-8 with its mark, LF only", "\xEF\xBB\xBF[Info]\nCaption=" + kTideUtf8 + "\n",
       kLe + Wide("[Info]\r\nCaption=") + kTideUtf16 + Wide("\r\n"), {"stored as UTF-16LE", "LF line ends"}},
      {"UTF-16LE Chinese is kept", kLe + Wide("[Info]\r\nCaption=") + kTideUtf16 + Wide("\r\n"),
       kLe + Wide("[Info]\r\nCaption=") + kTideUtf16 + Wide("\r\n"), {"stored as UTF-16LE"}},
      {"UTF-16BE becomes LE", "\xFE\xFF" + std::string("\0[\0I\0]\0\r\0\n\x6F\x6E", 12),
       kLe + Wide("[I]\r\n") + "\x6E\x6F", {"stored as UTF-16LE"}},
      {"a character beyond 16 bits becomes a pair", "[Info]\r\nCaption=\xF0\x9F\x8C\x8A\r\n",
       kLe + Wide("[Info]\r\nCaption=") + "\x3C\xD8\x0A\xDF" + Wide("\r\n"), {"stored as UTF-16LE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedDescription p = PrepareDescription(c.written);
    ASSERT_TRUE(p.ok) << p.problem;
    EXPECT_TRUE(p.stored == c.stored);
    ASSERT_EQ(p.changes.size(), c.changes.size());
    for (size_t i = 0; i < c.changes.size(); ++i) EXPECT_EQ(p.changes[i].rfind(c.changes[i], 0), 0u) << p.changes[i];
    EXPECT_NE(StoredFormOf(p.stored), StoredForm::kAnsi);
  }
}

TEST(DescriptionTextTest, TextThatIsNeitherUtf8NorUtf16IsRefusedWithItsLineAndByte) {
  const struct {
    const char* name;
    std::string written;
    std::string problem;
  } cases[] = {
      {"code page 1252", "[Info]\r\nCaption=Caf\xE9\r\n", "line 2, offset 19: byte 0xE9 is not UTF-8"},
      {"code page 950", "[Info]\r\n\r\nCaption=\xBC\xE9\r\n", "line 3, offset 18: byte 0xBC is not UTF-8"},
      {"UTF-8 cut short at the end", "[Info]\r\nCaption=\xE6\xBD", "line 2, offset 16: byte 0xE6 is not UTF-8"},
      {"overlong UTF-8", "[Info]\r\nCaption=\xC0\xAF\r\n", "line 2, offset 16: byte 0xC0 is not UTF-8"},
      {"UTF-8 of a surrogate", "[Info]\r\nCaption=\xED\xA0\x80\r\n", "line 2, offset 16: byte 0xED is not UTF-8"},
      {"UTF-16 without its mark", Wide("[Info]\r\n"), "line 1, offset 1: byte 0x00 is not text"},
      {"UTF-16 with an odd length", kLe + Wide("[Info]\r\n") + "x", "line 2, offset 18: byte 0x78 is half"},
      {"UTF-16 with half a pair", kLe + Wide("[Info]\r\nC=") + "\x3C\xD8" + Wide("x"),
       "line 2, offset 22: 0xD83C is half of a UTF-16 pair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedDescription p = PrepareDescription(c.written);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.problem.rfind(c.problem, 0), 0u) << p.problem;
  }
}

// Where the profile functions read the stored bytes' sections, [Info] is
// found as they compare names (the pack library's test reads them under
// Wine); the sentence of a description without it names what it has.
TEST(DescriptionTextTest, InfoSectionIsFoundAsNamesCompare) {
  const SameNameRule asciiCase = SameAsciiName;
  EXPECT_TRUE(HasInfoSection({L"Info"}, asciiCase));
  EXPECT_TRUE(HasInfoSection({L"PosRun0", L"INFO"}, asciiCase));
  EXPECT_FALSE(HasInfoSection({L"Infos", L"PosRun0"}, asciiCase));
  EXPECT_FALSE(HasInfoSection({}, asciiCase));
  EXPECT_EQ(NoInfoSectionText({L"Infos", L"PosRun0"}),
            L"has no [Info] section (its sections: [Infos], [PosRun0]): a run reads the default of every key");
  EXPECT_EQ(NoInfoSectionText({}), L"has no [Info] section: a run reads the default of every key");
  EXPECT_EQ(StoredFormOf("[Info]\r\nCaption=\xE6\xBD\xAE\r\n"), StoredForm::kAnsi);
}

}  // namespace

// The patch description read from real INI files through the profile functions.

#include "update/description.h"

#include "update/description_keys.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

// Each call with the same folder names the same info.ini, so a test that writes twice must finish
// reading the first text before it writes the second.
std::wstring WriteIni(const TempDir& dir, const std::string& text) {
  const std::wstring path = dir / L"info.ini";
  WriteBytes(path, text);
  return path;
}

// IsCheckVer is the one number here that defaults to 1: a description that says nothing about it
// still asks for the version check.
TEST(DescriptionTest, MissingFileReadsAsDefaults) {
  TempDir dir;
  const Description d = ReadDescription(dir / L"absent.ini");
  EXPECT_EQ(d.caption, L"NONE");
  EXPECT_EQ(d.path, L"NONE");
  EXPECT_EQ(d.regKey, L"NONE");
  EXPECT_EQ(d.isReg, 0);
  EXPECT_EQ(d.fileName, L"NONE");
  EXPECT_EQ(d.isCheckVer, 1);
  EXPECT_EQ(d.checkVersion, L"NONE");
  EXPECT_EQ(d.zipName, L"NONE");
  EXPECT_TRUE(d.runList.empty());
}

// The section is written [info] and one key zipname, yet both are found. The last line has no line
// break, and the blanks inside the CheckVersion value survive.
TEST(DescriptionTest, ReadsInfoKeysWhateverTheirCaseAndOrder) {
  TempDir dir;
  const std::wstring ini = WriteIni(dir,
      "[info]\r\nzipname=AP1\r\nCAPTION=My Patch\r\nPath=C:\\Prog\r\nRegKey=Path\r\n"
      "IsReg=1\r\nFileName=Prog.exe\r\nIsCheckVer=0\r\nCheckVersion=15.11.1.0 or 16.11");
  const Description d = ReadDescription(ini);
  EXPECT_EQ(d.caption, L"My Patch");
  EXPECT_EQ(d.path, L"C:\\Prog");
  EXPECT_EQ(d.regKey, L"Path");
  EXPECT_EQ(d.isReg, 1);
  EXPECT_EQ(d.fileName, L"Prog.exe");
  EXPECT_EQ(d.isCheckVer, 0);
  EXPECT_EQ(d.checkVersion, L"15.11.1.0 or 16.11");
  EXPECT_EQ(d.zipName, L"AP1");
}

// A profile read cuts a value that does not fit to the buffer's size less the terminator, so 259
// characters are what a buffer of 260 can hold. The cut raises no error.
TEST(DescriptionTest, LongValueArrivesCutTo259Characters) {
  TempDir dir;
  const std::string longValue(300, 'x');
  const Description d = ReadDescription(WriteIni(dir, "[Info]\r\nCaption=" + longValue + "\r\n"));
  EXPECT_EQ(d.caption, std::wstring(259, L'x'));
}

struct RunListCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  const char* ini;
  // Initializers go in the order fileSource, order, filePos: {1, 2, L"a.exe"} stands for
  // FileSource=1, Order=2, FilePos=a.exe.
  std::vector<RunEntry> expected;
};

class RunListTest : public ::testing::TestWithParam<RunListCase> {};

TEST_P(RunListTest, CollectsEntriesUpToTheFirstGapOrNONE) {
  TempDir dir;
  const Description d = ReadDescription(WriteIni(dir, GetParam().ini));
  const auto& expected = GetParam().expected;
  // Stops the test on a wrong size, since the loop below indexes both lists by the expected count.
  ASSERT_EQ(d.runList.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(d.runList[i].fileSource, expected[i].fileSource) << i;
    EXPECT_EQ(d.runList[i].order, expected[i].order) << i;
    EXPECT_EQ(d.runList[i].filePos, expected[i].filePos) << i;
  }
}

// Numbering must start at 0 and run without a gap: with PosRun0 and PosRun2 only the first is
// collected. An empty FilePos still counts as an entry, and only the upper-case NONE ends the
// list.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunListTest,
    ::testing::Values(
        RunListCase{"NoPosRun0", "[Info]\r\n[PosRun1]\r\nFilePos=b.exe\r\n", {}},
        RunListCase{"GapAfterPosRun0",
                    "[PosRun0]\r\nFilePos=a.exe\r\nFileSource=1\r\nOrder=2\r\n"
                    "[PosRun2]\r\nFilePos=c.exe\r\n",
                    {{1, 2, L"a.exe"}}},
        RunListCase{"EmptyFilePosIsAnEntry", "[PosRun0]\r\nFilePos=\r\n[PosRun1]\r\nFilePos=b.exe\r\n",
                    {{0, 0, L""}, {0, 0, L"b.exe"}}},
        RunListCase{"LowerCaseNoneIsAName", "[PosRun0]\r\nFilePos=none\r\nOrder=1\r\n",
                    {{0, 1, L"none"}}},
        RunListCase{"UpperCaseNONEEndsTheList",
                    "[PosRun0]\r\nFilePos=a.exe\r\n[PosRun1]\r\nFilePos=NONE\r\n"
                    "[PosRun2]\r\nFilePos=c.exe\r\n",
                    {{0, 0, L"a.exe"}}},
        RunListCase{"DefaultsAndOrderTwo",
                    "[PosRun0]\r\nFilePos=a.exe\r\n[PosRun1]\r\nFilePos=b.exe\r\nOrder=2\r\n"
                    "FileSource=7\r\n",
                    {{0, 0, L"a.exe"}, {7, 2, L"b.exe"}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Everything a run can read from a description, as one text.
std::wstring EverythingRead(const std::wstring& ini) {
  // A field added to Description must be added to this text too, or the table test below reports
  // its key as not read.
  const Description d = ReadDescription(ini);
  std::wstring text = d.caption + L"|" + d.path + L"|" + d.regKey + L"|" + std::to_wstring(d.isReg) + L"|" +
                      d.fileName + L"|" + std::to_wstring(d.isCheckVer) + L"|" + d.checkVersion + L"|" + d.zipName + L"|" + std::to_wstring(d.replaceAtRestart);
  for (const RunEntry& e : d.runList) {
    text += L"|" + std::to_wstring(e.fileSource) + L"," + std::to_wstring(e.order) + L"," + e.filePos;
  }
  // These values come through readers of their own, not through ReadDescription, so they are
  // appended separately.
  const IniSource source = ReadIniSource(ini);
  return text + L"|" + source.appName + L"|" + source.keyName + L"|" + ReadTempInstallPath(ini);
}

// The table of keys (update/description_keys.h), which the pack tool's
// explanation and the author's guide follow, is what the reader reads: each
// key of it, set alone, changes what is read; absent, it gives its default.
TEST(DescriptionTest, ReadsEveryKeyOfTheTableWithItsDefault) {
  TempDir dir;
  for (const DescriptionKey& key : kDescriptionKeys) {
    std::string name, section;
    // Narrowing by cast is enough only while the table's names are ASCII.
    for (const wchar_t* p = key.name; *p; ++p) name += static_cast<char>(*p);
    for (const wchar_t* p = key.section; *p; ++p) section += static_cast<char>(*p);
    // A run entry's other keys are read only when it has a FilePos.
    const bool needsFilePos = key.numbered && name != "FilePos";
    // A numbered section is tried as entry 0, the one the list starts from. For FilePos itself the
    // head holds no entry, so setting it makes the list grow from none to one.
    const std::string head = "[" + section + (key.numbered ? "0" : "") + "]\r\n" +
                             (needsFilePos ? "FilePos=x.exe\r\n" : "");
    const std::wstring without = EverythingRead(WriteIni(dir, head));
    // The set value must differ from the key's default, or the two texts would be equal although
    // the key is read. For Order, the entry's text goes from 0,0,x.exe to 0,7,x.exe.
    const std::wstring with =
        EverythingRead(WriteIni(dir, head + name + "=" + (key.kind == KeyKind::kNumber ? "7" : "Set") + "\r\n"));
    EXPECT_NE(with, without) << name << " is not read";
  }
  // The loop shows that keys are read but not what their absence gives, so the table's defaults
  // are compared with the reader's from here on.
  const Description d = ReadDescription(dir / L"absent.ini");
  EXPECT_EQ(d.isReg, kDescriptionKeys[kKeyIsReg].numberDefault);
  EXPECT_EQ(d.isCheckVer, kDescriptionKeys[kKeyIsCheckVer].numberDefault);
  EXPECT_EQ(d.replaceAtRestart, kDescriptionKeys[kKeyReplaceAtRestart].numberDefault);
  EXPECT_EQ(d.replaceAtRestart, 0) << "a file in use fails the run unless the author says otherwise";
  EXPECT_EQ(d.caption, kTextDefault);
  // FileSource and Order have no value to look at without an entry, so FilePos alone is set and
  // the other two fall back to their defaults.
  const Description entry = ReadDescription(WriteIni(dir, "[PosRun0]\r\nFilePos=x.exe\r\n"));
  ASSERT_EQ(entry.runList.size(), 1u);
  EXPECT_EQ(entry.runList[0].fileSource, kDescriptionKeys[kKeyFileSource].numberDefault);
  EXPECT_EQ(entry.runList[0].order, kDescriptionKeys[kKeyOrder].numberDefault);
}

TEST(DescriptionTest, IniSourceAndTempInstallPath) {
  TempDir dir;
  const std::wstring ini = WriteIni(dir, "[Info]\r\nAppName=QX-Halden\r\nKeyName=Path\r\n");
  const IniSource source = ReadIniSource(ini);
  EXPECT_EQ(source.appName, L"QX-Halden");
  EXPECT_EQ(source.keyName, L"Path");

  EXPECT_EQ(ReadTempInstallPath(ini), L"NONE");
  // Writes into the same INI file that holds the [Info] keys; the last check shows that AppName is
  // still readable afterwards.
  WriteTempInstallPath(ini, L"D:\\Prog  ");
  EXPECT_EQ(ReadTempInstallPath(ini), L"D:\\Prog");  // the profile reader trims blanks
  EXPECT_EQ(ReadIniSource(ini).appName, L"QX-Halden");
}

}  // namespace

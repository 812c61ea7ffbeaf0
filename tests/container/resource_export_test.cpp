// Description resource export from this test program's own resources (it
// carries the program's resource script), and the variants in the built
// program itself.

#include "container/resource_export.h"

#include <windows.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "common/unique_handle.h"
#include "tests/container/container_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

std::string SourceFile(const wchar_t* relative) {
  return ReadBytes(std::wstring(TESSARA_SOURCE_DIR) + L"\\" + relative);
}

TEST(ResourceExportTest, BuiltProgramCarriesBothDescriptionsUnchanged) {
  const std::string neutral = SourceFile(L"resources\\info_neutral.ini");
  const std::string variant1028 = SourceFile(L"resources\\info_1028.ini");
  ASSERT_EQ(neutral.substr(0, 6), "[Info]");
  EXPECT_EQ(DescriptionVariant(BuiltTessaraExe(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)), neutral);
  EXPECT_EQ(DescriptionVariant(BuiltTessaraExe(), 1028), variant1028);
}

// Run twice by the build: plainly, and with the user-interface language 1028
// (TESSARA_EXPECT_UI_LANGUAGE says which the run must see).
TEST(ResourceExportTest, VariantOfTheUserInterfaceLanguageWins) {
  const LANGID language = ::GetUserDefaultUILanguage();
  if (const char* expected = std::getenv("TESSARA_EXPECT_UI_LANGUAGE")) {
    ASSERT_EQ(language, std::atoi(expected)) << "the environment did not set the language";
  }
  TempDir dir;
  EXPECT_TRUE(ExportResourceToFile(L"INI", dir / L"info.ini", 129).done);
  const std::string expected =
      SourceFile(language == 1028 ? L"resources\\info_1028.ini" : L"resources\\info_neutral.ini");
  EXPECT_EQ(ReadBytes(dir / L"info.ini"), expected);
}

TEST(ResourceExportTest, OldFileIsReplaced) {
  TempDir dir;
  WriteBytes(dir / L"info.ini", std::string(2000, 'o'));
  EXPECT_TRUE(ExportResourceToFile(L"INI", dir / L"info.ini", 129).done);
  EXPECT_EQ(ReadBytes(dir / L"info.ini").substr(0, 6), "[Info]");
  EXPECT_LT(ReadBytes(dir / L"info.ini").size(), 2000u);
}

TEST(ResourceExportTest, OldFileThatCannotBeDeletedKeepsNoStaleText) {
  TempDir dir;
  const std::wstring path = dir / L"info.ini";
  WriteBytes(path, "[Info]\r\nZipName=STALE\r\n" + std::string(2000, ';'));
  // Read-only blocks the deletion; this platform, running as administrator,
  // still lets the file be opened for writing.
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(ExportResourceToFile(L"INI", path, 129).done);
  ASSERT_TRUE(ExportResourceToFile(L"INI", dir / L"fresh.ini", 129).done);
  EXPECT_EQ(ReadBytes(path), ReadBytes(dir / L"fresh.ini"));
}

TEST(ResourceExportTest, MissingTypeOrIdLeavesNoFile) {
  TempDir dir;
  const std::wstring path = dir / L"info.ini";
  WriteBytes(path, "old");
  EXPECT_EQ(ExportResourceToFile(L"NOSUCHTYPE", path, 129).error, 1813u);
  EXPECT_FALSE(Exists(path));
  WriteBytes(path, "old");
  EXPECT_EQ(ExportResourceToFile(L"INI", path, 130).error, 1814u);
  EXPECT_FALSE(Exists(path));
  const PhaseResult noFolder = ExportResourceToFile(L"INI", dir / L"missing\\info.ini", 129);
  EXPECT_EQ(noFolder.error, 3u);
  EXPECT_EQ(noFolder.where, dir / L"missing\\info.ini");
  EXPECT_FALSE(Exists(dir / L"missing"));
}

// An old file held open by another program can be neither deleted nor
// emptied: the export fails, naming it, and the old text stays for nobody
// to read (the run reads no description after a failed export).
TEST(ResourceExportTest, OldFileHeldOpenFailsTheExport) {
  TempDir dir;
  const std::wstring path = dir / L"info.ini";
  WriteBytes(path, "[Info]\r\nZipName=STALE\r\n");
  UniqueFile holder(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.valid());
  const PhaseResult exported = ExportResourceToFile(L"INI", path, 129);
  EXPECT_FALSE(exported.done);
  EXPECT_EQ(exported.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(exported.where, path);
}

}  // namespace

// Where a run finds the install folder, as the program and the pack tool's
// explanation both take it: the source the description chooses, asked for
// its text unless the folder is fixed, the text normalised and FileName
// joined (the lookups themselves run under Wine in tests/system).

#include "update/install_location.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(InstallLocationTest, EverySourceButAFixedFolderIsAsked) {
  const struct {
    const char* name;
    const wchar_t* fileName;
    const wchar_t* path;
    int isReg;
    InstallSource asked;  // kPlainPath: nothing is asked
    const wchar_t* answer;
    const wchar_t* installPath;
  } cases[] = {
      {"backup product", L"OrvVaultDesk.exe", L"D:\\Ignored", 1, InstallSource::kBackupProduct, L"E:\\Vault\\",
       L"E:\\Vault"},
      {"dialog", L"Prog.exe", L"?", 1, InstallSource::kAskUser, L"D:\\Chosen", L"D:\\Chosen"},
      {"registry", L"Prog.exe", L"SOFTWARE\\App", 1, InstallSource::kRegistry, L"D:\\Reg\\Prog.exe", L"D:\\Reg"},
      {"other INI file", L"Prog.exe", L"C:\\Setup.ini", 0, InstallSource::kOtherIni, L"D:\\Ini\\", L"D:\\Ini"},
      {"fixed folder", L"Prog.exe", L"D:\\Fixed\\", 0, InstallSource::kPlainPath, L"never asked", L"D:\\Fixed"},
      {"fixed folder naming the program", L"Prog.exe", L"D:\\Fixed\\Prog.EXE", 0, InstallSource::kPlainPath,
       L"never asked", L"D:\\Fixed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Description d;
    d.fileName = c.fileName;
    d.path = c.path;
    d.isReg = c.isReg;
    std::vector<InstallSource> asked;
    const InstallLocation found = LocateInstallFolder(d, [&](InstallSource source) {
      asked.push_back(source);
      return std::wstring(c.answer);
    });
    EXPECT_EQ(found.installPath, c.installPath);
    EXPECT_EQ(found.exeFullPath, std::wstring(c.installPath) + L"\\" + c.fileName);
    if (c.asked == InstallSource::kPlainPath) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], c.asked);
    }
  }
}

// The explanation asks with a stand-in: it passes through as the folder.
TEST(InstallLocationTest, AStandInStaysAsItIs) {
  Description d;
  d.fileName = L"Pylon.exe";
  d.path = L"SOFTWARE\\App";
  d.isReg = 1;
  const InstallLocation found = LocateInstallFolder(d, [](InstallSource) { return std::wstring(L"<install folder>"); });
  EXPECT_EQ(found.installPath, L"<install folder>");
  EXPECT_EQ(found.exeFullPath, L"<install folder>\\Pylon.exe");
}

}  // namespace

// The install-folder lookup: which source decides, and how its answer is
// normalised, with real INI files and real registry keys. The backup
// product's source reads fixed places and is tested apart (backup_product_test).

#include "app/install_folder.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/registry_scratch.h"

namespace {

enum class PathIs { kLiteral, kRegistryKey, kOtherIni };

struct SourceCase {
  const char* name;
  const wchar_t* fileName;
  PathIs pathIs;
  const wchar_t* path;  // for kLiteral; for kOtherIni the file name in the fixture folder
  int isReg;
  const wchar_t* regKey;
  bool dialogAnswers;   // the install-path dialog confirms D:\FromDialog
  const wchar_t* expected;
  int dialogs;          // how often the dialog was shown
};

class InstallLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // [Info] AppName and KeyName for the INI source; [temp] is written only by
    // the dialog.
    WriteBytes(info_, "[Info]\r\nAppName=Product\r\nKeyName=Folder\r\n");
    WriteBytes(dir_ / L"other.ini", "[Product]\r\nFolder=D:\\FromIni\\\r\n");
    WriteBytes(dir_ / L"empty.ini", "[Elsewhere]\r\nFolder=D:\\Elsewhere\r\n");
    // The key path itself holds ".ini": the registry source must still decide.
    ASSERT_TRUE(WriteMachineString(KEY_WOW64_64KEY, regKey_, L"Path", L"D:\\FromReg\\"));
    ASSERT_TRUE(WriteMachineString(KEY_WOW64_64KEY, regKey_, L"Doubled", L"D:\\Prog\\\\"));
    ASSERT_TRUE(WriteMachineString(KEY_WOW64_64KEY, regKey_, L"Exe", L"D:\\Prog\\QX-Halden.exe"));
  }

  InstallLocation Resolve(const SourceCase& c, int& dialogs) {
    Description d;
    d.fileName = c.fileName;
    d.isReg = c.isReg;
    d.regKey = c.regKey;
    switch (c.pathIs) {
      case PathIs::kLiteral: d.path = c.path; break;
      case PathIs::kRegistryKey: d.path = regKey_; break;
      case PathIs::kOtherIni: d.path = dir_ / c.path; break;
    }
    dialogs = 0;
    const std::wstring info = info_;
    const bool answers = c.dialogAnswers;
    return ResolveInstallFolder(d, info_, [&dialogs, info, answers] {
      ++dialogs;
      if (answers) WriteTempInstallPath(info, L"D:\\FromDialog");
    });
  }

  TempDir dir_;
  const std::wstring info_ = dir_ / L"info.ini";
  const std::wstring regKey_ = UniqueTestKeyPath() + L".ini";
  MachineTreeGuard guard64_{KEY_WOW64_64KEY, regKey_};
};

TEST_F(InstallLookupTest, TheFirstSourceThatHoldsDecides) {
  const SourceCase cases[] = {
      // The backup product's name counts only in its exact case.
      {"lower-case backup name", L"orvvaultdesk.exe", PathIs::kLiteral, L"?", 1, L"Path", true,
       L"D:\\FromDialog", 1},
      {"dialog before registry", L"Prog.exe", PathIs::kLiteral, L"?", 1, L"Path", true,
       L"D:\\FromDialog", 1},
      {"dialog closed unconfirmed", L"Prog.exe", PathIs::kLiteral, L"?", 0, L"Path", false,
       L"NONE", 1},
      {"registry before .ini", L"Prog.exe", PathIs::kRegistryKey, nullptr, 1, L"Path", false,
       L"D:\\FromReg", 0},
      {"registry value missing", L"Prog.exe", PathIs::kRegistryKey, nullptr, 1, L"Absent", false,
       L"", 0},
      {"registry two backslashes", L"Prog.exe", PathIs::kRegistryKey, nullptr, 1, L"Doubled",
       false, L"D:\\Prog", 0},
      {"registry names the program", L"Prog.exe", PathIs::kRegistryKey, nullptr, 1, L"Exe", false,
       L"D:\\Prog", 0},
      {"other INI file", L"Prog.exe", PathIs::kOtherIni, L"other.ini", 0, L"Path", false,
       L"D:\\FromIni", 0},
      {"other INI without the key", L"Prog.exe", PathIs::kOtherIni, L"empty.ini", 0, L"Path",
       false, L"NONE", 0},
      {"other INI that is missing", L"Prog.exe", PathIs::kOtherIni, L"absent.ini", 0, L"Path",
       false, L"NONE", 0},
      {".ini anywhere in Path", L"Prog.exe", PathIs::kLiteral, L"D:\\setup.ini.d", 0, L"Path",
       false, L"NONE", 0},
      {".INI is not the marker", L"Prog.exe", PathIs::kLiteral, L"D:\\Prog.INI", 0, L"Path",
       false, L"D:\\Prog.INI", 0},
      {"plain path", L"Prog.exe", PathIs::kLiteral, L"D:\\Plain", 0, L"Path", true, L"D:\\Plain",
       0},
      {"only exactly ? asks", L"Prog.exe", PathIs::kLiteral, L"?\\", 0, L"Path", true, L"?", 0},
  };
  for (const SourceCase& c : cases) {
    RemoveTree(info_);
    WriteBytes(info_, "[Info]\r\nAppName=Product\r\nKeyName=Folder\r\n");
    int dialogs = 0;
    const InstallLocation found = Resolve(c, dialogs);
    EXPECT_EQ(found.installPath, c.expected) << c.name;
    EXPECT_EQ(found.exeFullPath, std::wstring(c.expected) + L"\\" + c.fileName) << c.name;
    EXPECT_EQ(dialogs, c.dialogs) << c.name;
  }
}

TEST_F(InstallLookupTest, NormalisesWhateverTheSourceGave) {
  const struct {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {L"D:\\Prog\\", L"D:\\Prog"},
      {L"D:\\Prog\\\\", L"D:\\Prog\\"},  // one backslash only
      {L"D:\\Prog\\QX-Halden.exe", L"D:\\Prog"},
      {L"D:\\Prog\\QX-HALDEN.EXE", L"D:\\Prog"},
      {L"D:\\Prog\\QX-Halden.Exe", L"D:\\Prog\\QX-Halden.Exe"},
      {L"D:\\Tools.exe.d\\Bin", L"D:\\Tools.exe.d"},
      {L"D:\\Prog\\App.exe\\", L"D:\\Prog"},  // backslash first, then the cut
      {L"D:\\a.exe\\b.EXE", L"D:\\a.exe"},
      {L"QX-Halden.exe", L""},
      {L"NONE", L"NONE"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    Description d;
    d.fileName = L"QX-Halden.exe";
    d.path = c.path;
    const InstallLocation found = ResolveInstallFolder(d, info_, nullptr);
    EXPECT_EQ(found.installPath, c.expected) << c.path;
    EXPECT_EQ(found.exeFullPath, std::wstring(c.expected) + L"\\QX-Halden.exe") << c.path;
  }
}

}  // namespace


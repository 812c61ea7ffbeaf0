// The backup product's source: its registration in the 32-bit registry view
// and its two well-known folders. Both are fixed, machine-wide places, so
// this program runs alone (LOCK) and removes what it made.

#include <gtest/gtest.h>

#include "app/install_folder.h"
#include "common/unique_handle.h"
#include "system/install_lookup.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/registry_scratch.h"
#include "tests/system/stdout_capture.h"

namespace {

const wchar_t kRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\R:";
const wchar_t kFolderX86[] = L"C:\\Program Files (x86)\\Strongroom";
const wchar_t kFolderNative[] = L"C:\\Program Files\\Strongroom";

struct Subkey {
  const wchar_t* name;
  bool productKey;         // holds the subkey OrvVaultDesk.exe
  const wchar_t* path;     // its value Path; nullptr for none
};

class BackupProductTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Exists(kFolderX86)) << "left over from elsewhere; not touching it";
    ASSERT_FALSE(Exists(kFolderNative)) << "left over from elsewhere; not touching it";
  }
  void TearDown() override {
    RemoveTree(kFolderX86);
    RemoveTree(kFolderNative);
  }

  static void Register(REGSAM view, const std::vector<Subkey>& subkeys) {
    ASSERT_TRUE(CreateMachineKey(view, kRoot));
    for (const Subkey& s : subkeys) {
      const std::wstring key = std::wstring(kRoot) + L"\\" + s.name;
      ASSERT_TRUE(CreateMachineKey(view, key));
      if (s.productKey) {
        ASSERT_TRUE(CreateMachineKey(view, key + L"\\OrvVaultDesk.exe"));
      }
      if (s.path) {
        ASSERT_TRUE(WriteMachineString(view, key + L"\\OrvVaultDesk.exe", L"Path", s.path));
      }
    }
  }

  // Runs FindBackupProductPath with its standard output caught.
  std::wstring FindCapturing(std::string& printed) {
    const std::wstring file = dir_ / L"stdout.txt";
    std::wstring found;
    {
      StdoutCapture capture(file);
      found = FindBackupProductPath();
    }
    printed = ReadBytes(file);
    return found;
  }

  InstallLocation ResolveBackup(int& dialogs) {
    Description d;
    d.fileName = L"OrvVaultDesk.exe";
    d.path = L"?";  // neither the dialog nor the registry value may be used
    d.isReg = 1;
    d.regKey = L"Path";
    dialogs = 0;
    StdoutCapture quiet(dir_ / L"resolve-stdout.txt");
    return ResolveInstallFolder(d, dir_ / L"info.ini", [&dialogs] { ++dialogs; });
  }

  TempDir dir_;
  MachineTreeGuard guard32_{KEY_WOW64_32KEY, kRoot};
  MachineTreeGuard guard64_{KEY_WOW64_64KEY, kRoot};
};

struct RegistrationCase {
  const char* name;
  std::vector<Subkey> subkeys;
  bool makeRoot;
  const wchar_t* expected;
  const char* printed;
};

TEST_F(BackupProductTest, ReadsTheFirstDataSubkeyOfThe32BitRegistration) {
  const RegistrationCase cases[] = {
      {"no registration", {}, false, L"", "Open Key(1) Fail. Error: 2\r\n"},
      {"first -Data subkey, exact case",
       {{L"Alpha", true, L"D:\\Alpha"}, {L"Beta-data", true, L"D:\\Beta"},
        {L"Vault-Data", true, L"D:\\Vault\\"}, {L"Zulu-Data", true, L"D:\\Zulu"}},
       true, L"D:\\Vault\\",
       "SubName: Alpha\r\nSubName: Beta-data\r\nSubName: Vault-Data\r\nPATH: D:\\Vault\\\r\n"},
      {"no -Data subkey", {{L"Alpha", true, L"D:\\Alpha"}}, true, L"",
       "SubName: Alpha\r\nNot Found\r\n"},
      {"no subkey at all", {}, true, L"", "Not Found\r\n"},
      {"-Data without the product key", {{L"X-Data", false, nullptr}}, true,
       L"", "SubName: X-Data\r\nOpen Key Fail. Error: 2\r\n"},
      {"product key without Path", {{L"X-Data", true, nullptr}}, true, L"",
       "SubName: X-Data\r\nPATH: \r\n"},
  };
  for (const RegistrationCase& c : cases) {
    DeleteMachineTree(KEY_WOW64_32KEY, kRoot);
    DeleteMachineTree(KEY_WOW64_64KEY, kRoot);
    if (c.makeRoot) Register(KEY_WOW64_32KEY, c.subkeys);
    std::string printed;
    EXPECT_EQ(FindCapturing(printed), c.expected) << c.name;
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

// Wine's prefix links the 32-bit view's App Paths key to the 64-bit one, so
// there the two views cannot differ. For as long as this lives, the link is
// set aside and the 32-bit view has an App Paths key of its own; then the
// link is put back as the prefix had it. Where the views are apart already
// (a 32-bit App Paths key of its own), nothing is touched.
class SeparateAppPathsViews {
 public:
  SeparateAppPathsViews() {
    UniqueKey link;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLink, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | DELETE | KEY_WOW64_64KEY,
                        link.put()) != ERROR_SUCCESS) {
      return;
    }
    DWORD type = 0;
    if (::RegQueryValueExW(link.get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS ||
        type != REG_LINK) {
      return;  // a key of its own
    }
    using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);
    const auto deleteKey = reinterpret_cast<NtDeleteKeyFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    if (!deleteKey || deleteKey(link.get()) != 0) return;
    unlinked_ = true;
    CreateMachineKey(KEY_WOW64_64KEY, kLink);
  }
  ~SeparateAppPathsViews() {
    if (!unlinked_) return;
    DeleteMachineTree(KEY_WOW64_64KEY, kLink);
    UniqueKey link;
    DWORD disposition = 0;
    EXPECT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLink, 0, nullptr, REG_OPTION_CREATE_LINK,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, link.put(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(::RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(kTarget),
                               static_cast<DWORD>(sizeof(kTarget) - sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  bool SetApart() const { return unlinked_; }
  SeparateAppPathsViews(const SeparateAppPathsViews&) = delete;
  SeparateAppPathsViews& operator=(const SeparateAppPathsViews&) = delete;

 private:
  static constexpr wchar_t kLink[] = L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths";
  static constexpr wchar_t kTarget[] = L"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
  bool unlinked_ = false;
};

TEST_F(BackupProductTest, RegistrationOnlyInThe64BitViewIsNotRead) {
  bool setApart = false;
  {
    const SeparateAppPathsViews apart;
    setApart = apart.SetApart();
    Register(KEY_WOW64_64KEY, {{L"Vault-Data", true, L"D:\\Vault"}});
    ASSERT_FALSE(MachineKeyExists(KEY_WOW64_32KEY, kRoot)) << "the two views could not be set apart";
    std::string printed;
    EXPECT_EQ(FindCapturing(printed), L"");
    EXPECT_EQ(printed, "Open Key(1) Fail. Error: 2\r\n");
  }
  // The link is back: what the 64-bit view holds, the 32-bit view shows.
  if (setApart) {
    EXPECT_TRUE(MachineKeyExists(KEY_WOW64_32KEY, kRoot));
  }
}

TEST_F(BackupProductTest, RegistrationComesBeforeTheFixedFoldersAndEveryOtherSource) {
  Register(KEY_WOW64_32KEY, {{L"Vault-Data", true, L"D:\\Vault\\"}});
  WriteBytes(std::wstring(kFolderX86) + L"\\OrvVaultDesk.exe", "x");
  int dialogs = 0;
  const InstallLocation found = ResolveBackup(dialogs);
  EXPECT_EQ(found.installPath, L"D:\\Vault");
  EXPECT_EQ(found.exeFullPath, L"D:\\Vault\\OrvVaultDesk.exe");
  EXPECT_EQ(dialogs, 0);
}

TEST_F(BackupProductTest, FixedFoldersCountOnlyWithTheProgramInThem) {
  const struct {
    const char* name;
    bool x86Folder, x86Exe, nativeFolder, nativeExe;
    const wchar_t* expected;
  } cases[] = {
      {"both", true, true, true, true, kFolderX86},
      {"only the native one proven", true, false, true, true, kFolderNative},
      {"neither proven", true, false, true, false, L""},
  };
  for (const auto& c : cases) {
    TearDown();
    if (c.x86Folder) MakeFolders(kFolderX86);
    if (c.x86Exe) WriteBytes(std::wstring(kFolderX86) + L"\\OrvVaultDesk.exe", "x");
    if (c.nativeFolder) MakeFolders(kFolderNative);
    if (c.nativeExe) WriteBytes(std::wstring(kFolderNative) + L"\\OrvVaultDesk.exe", "x");
    int dialogs = 0;
    const InstallLocation found = ResolveBackup(dialogs);
    EXPECT_EQ(found.installPath, c.expected) << c.name;
    EXPECT_EQ(found.exeFullPath, std::wstring(c.expected) + L"\\OrvVaultDesk.exe") << c.name;
    EXPECT_EQ(dialogs, 0) << c.name;
  }
}

}  // namespace

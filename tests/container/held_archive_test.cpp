// Unpacking that leaves the files of some folders in the archive: what it
// writes, what it only checks, and the archives it must unpack whole instead.

#include "container/held_archive.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_handle.h"
#include "container/zip_extract.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_zip_builder.h"

namespace {

TestZipEntry Entry(std::string name, std::string data = "x") {
  TestZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

class HeldArchiveTest : public ::testing::Test {
 protected:
  // Into a target folder of its own for each `round`; whether it was done.
  bool Extract(const std::vector<TestZipEntry>& entries, int round = 0) {
    held_.reset();
    target_ = dir_ / (L"T" + std::to_wstring(round));
    work_ = target_ + L"\\AP1";
    WriteBytes(archive_, BuildTestZip(entries));
    unpacked_ = ExtractZipFile(archive_, target_, {work_ + L"\\For Windows", work_ + L"\\QX-Folder"}, &held_);
    return unpacked_.done;
  }

  TempDir dir_;
  const std::wstring archive_ = dir_ / L"AP1.zip";
  std::wstring target_;
  std::wstring work_;
  std::unique_ptr<HeldArchive> held_;
  PhaseResult unpacked_;
};

TEST_F(HeldArchiveTest, HeldFilesAreCheckedAndTheirFoldersMadeButNothingWritten) {
  TestZipEntry empty = Entry("AP1/QX-Folder/empty/", "");
  ASSERT_TRUE(Extract({Entry("AP1/QX-Folder/a.dll"), Entry("AP1/QX-Folder/sub/b.txt"), empty,
                     Entry("AP1/For Windows/w.txt"), Entry("AP1/PosRunExe/0/p.exe", "program"),
                     Entry("AP1/top.txt", "top")}));
  ASSERT_NE(held_, nullptr);
  EXPECT_EQ(ReadBytes(work_ + L"\\PosRunExe\\0\\p.exe"), "program");
  EXPECT_EQ(ReadBytes(work_ + L"\\top.txt"), "top");
  for (const wchar_t* folder : {L"QX-Folder\\sub", L"QX-Folder\\empty", L"For Windows"}) {
    EXPECT_TRUE(IsFolder(work_ + L"\\" + folder)) << folder;
  }
  for (const wchar_t* file : {L"QX-Folder\\a.dll", L"QX-Folder\\sub\\b.txt", L"For Windows\\w.txt"}) {
    EXPECT_FALSE(Exists(work_ + L"\\" + file)) << file;
  }
  EXPECT_EQ(held_->HeldFolderNamed(work_ + L"\\qx-folder"), 1);
  EXPECT_EQ(held_->HeldFolderNamed(work_ + L"\\PosRunExe"), -1);

  // What is read later is what was checked: nobody may write the archive
  // while it is held, and it can go once it is let go.
  UniqueFile writer(::CreateFileW(archive_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer.valid());
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  held_.reset();
  EXPECT_TRUE(::DeleteFileW(archive_.c_str()));
}

// An entry that the unpacking refuses (a method this reader does not know,
// a path that climbs out, a time that Windows cannot take) fails the
// unpacking wherever it lies, among the held files or behind them. What
// came before it may be there, nothing behind it, nothing of the refused
// entry, and nothing is held. (A held file whose data is damaged is found
// when it is staged: tests/system/archive_install_test.cpp.)
TEST_F(HeldArchiveTest, FailingEntryFailsTheUnpacking) {
  TestZipEntry unknownHeld = Entry("AP1/QX-Folder/packed.bin");
  unknownHeld.method = 14;
  TestZipEntry unknownOutside = Entry("AP1/PosRunExe/0/p.exe", "program");
  unknownOutside.method = 12;
  // Once declined, with the unpacking done and the held files before it
  // installed: now refused, like an unknown method.
  TestZipEntry badTime = Entry("AP1/QX-Folder/when.txt");
  badTime.dosDate = 0x59A1;  // month 13
  struct Case {
    const char* name;
    std::vector<TestZipEntry> entries;
    std::vector<std::wstring> present;  // below the work folder
    std::vector<std::wstring> absent;
  };
  const std::vector<Case> cases = {
      {"an unknown method among the held files",
       {Entry("AP1/PosRunExe/0/p.exe"), Entry("AP1/QX-Folder/a.txt"), unknownHeld, Entry("AP1/top.txt")},
       {L"PosRunExe\\0\\p.exe"}, {L"QX-Folder\\packed.bin", L"top.txt"}},
      {"an unknown method behind the held files",
       {Entry("AP1/QX-Folder/a.txt"), Entry("AP1/For Windows/w.txt"), unknownOutside, Entry("AP1/top.txt")}, {},
       {L"PosRunExe\\0\\p.exe", L"top.txt", L"QX-Folder\\a.txt"}},
      {"a time that Windows cannot take among the held files",
       {Entry("AP1/PosRunExe/0/p.exe"), Entry("AP1/QX-Folder/a.txt"), badTime, Entry("AP1/top.txt")},
       {L"PosRunExe\\0\\p.exe"}, {L"QX-Folder\\a.txt", L"QX-Folder\\when.txt", L"top.txt"}},
      {"a path that climbs out behind the held files",
       {Entry("AP1/QX-Folder/a.txt"), Entry("AP1/../../up.txt"), Entry("AP1/top.txt")}, {},
       {L"QX-Folder\\a.txt", L"top.txt", L"..\\..\\up.txt", L"..\\up.txt"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    EXPECT_FALSE(Extract(c.entries, ++round)) << c.name;
    EXPECT_EQ(held_, nullptr) << c.name;
    for (const std::wstring& path : c.present) EXPECT_TRUE(Exists(work_ + L"\\" + path)) << c.name;
    for (const std::wstring& path : c.absent) EXPECT_FALSE(Exists(work_ + L"\\" + path)) << c.name;
    // Nothing holds the archive: it can go.
    EXPECT_TRUE(::DeleteFileW(archive_.c_str())) << c.name;
  }
}

// Archives where writing a file once to its place might not end as
// unpacking and copying it would: they are unpacked whole, as always.
TEST_F(HeldArchiveTest, ArchivesThatCannotBeHeldAreUnpackedWhole) {
  struct Case {
    const char* name;
    std::vector<TestZipEntry> entries;
    bool done;
    std::vector<std::pair<std::wstring, std::string>> files;  // below the work folder
  };
  const std::vector<Case> cases = {
      {"a name with ~", {Entry("AP1/QX-Folder/LONGNA~1.TXT", "s")}, true, {{L"QX-Folder\\LONGNA~1.TXT", "s"}}},
      {"~ outside the held folders", {Entry("AP1/QX-Folder/a.txt", "a"), Entry("AP1/QX-FOL~1/b.txt", "b")}, true,
       {{L"QX-Folder\\a.txt", "a"}}},
      {"one file twice, in another case",
       {Entry("AP1/QX-Folder/a.txt", "first"), Entry("AP1/qx-folder/A.TXT", "second")}, true,
       {{L"QX-Folder\\a.txt", "second"}}},
      {"a file where a folder must be", {Entry("AP1/QX-Folder/x", "file"), Entry("AP1/QX-Folder/x/y.txt")}, false,
       {{L"QX-Folder\\x", "file"}}},
      {"a held folder that is a file", {Entry("AP1/QX-Folder", "file")}, true, {{L"QX-Folder", "file"}}},
      {"a component with a trailing dot", {Entry("AP1/QX-Folder/dir./f.txt")}, true, {}},
      {"a stream name", {Entry("AP1/QX-Folder/f.txt:extra", "s")}, true, {}},
  };
  int round = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Extract(c.entries, ++round), c.done) << c.name;
    EXPECT_EQ(held_, nullptr) << c.name;
    for (const auto& [path, bytes] : c.files) EXPECT_EQ(ReadBytes(work_ + L"\\" + path), bytes) << c.name;
  }
}

}  // namespace

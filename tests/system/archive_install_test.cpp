// Files written straight from the archive to their places must end as the
// same archive unpacked and its folder copied would leave them.

#include "system/archive_install.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/unique_handle.h"
#include "container/held_archive.h"
#include "container/zip_extract.h"
#include "system/folder_tree.h"
#include "system/staged_copy.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_zip_builder.h"
#include "tests/support/trace_recorder.h"
#include "tests/support/tree_state.h"

namespace {

TestZipEntry Entry(std::string name, std::string data, uint32_t attributes = 0, uint16_t dosTime = 0x6000) {
  TestZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.externalAttributes = attributes;
  e.dosTime = dosTime;
  return e;
}

struct FileState {
  std::string bytes;
  DWORD attributes = 0;
  FILETIME lastWrite{};
  bool operator==(const FileState& o) const {
    return bytes == o.bytes && attributes == o.attributes && ::CompareFileTime(&lastWrite, &o.lastWrite) == 0;
  }
};

// Every file and folder below `root`, by path below it.
void Collect(const std::wstring& root, const std::wstring& below, std::map<std::wstring, FileState>* out) {
  WIN32_FIND_DATAW found;
  UniqueFind find(::FindFirstFileW((root + below + L"\\*").c_str(), &found));
  if (!find) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FileState state;
    state.attributes = found.dwFileAttributes;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Collect(root, below + L"\\" + name, out);
    } else {
      state.bytes = ReadBytes(root + below + L"\\" + name);
      state.lastWrite = found.ftLastWriteTime;
    }
    (*out)[below + L"\\" + name] = state;
  } while (::FindNextFileW(find.get(), &found));
}

void SetLastWrite(const std::wstring& path, const FILETIME& time) {
  UniqueFile file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

std::map<std::wstring, FileState> TreeOf(const std::wstring& root) {
  std::map<std::wstring, FileState> tree;
  Collect(root, L"", &tree);
  return tree;
}

// Trace lines with a run's own folders named alike, in sorted order (the
// copy takes the enumeration's order, the install the archive's).
std::vector<std::wstring> Neutral(std::vector<std::wstring> lines, const std::wstring& work,
                                  const std::wstring& target) {
  for (std::wstring& line : lines) {
    for (const auto& [from, to] : {std::make_pair(work, std::wstring(L"<work>")), std::make_pair(target, std::wstring(L"<target>"))}) {
      for (size_t at = line.find(from); at != std::wstring::npos; at = line.find(from)) line.replace(at, from.size(), to);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ArchiveInstallTest : public ::testing::Test {
 protected:
  // Unpacks the archive into `round`'s own folder, holding its QX-Folder
  // when `hold`; true when it was held. The unpacking is to succeed unless
  // `done` says otherwise.
  bool Unpack(const std::wstring& round, bool hold, bool done = true) {
    const std::wstring unpackInto = dir_ / (round + L"-templates");
    std::vector<std::wstring> held;
    if (hold) held.push_back(unpackInto + L"\\AP1\\QX-Folder");
    unpacked_ = ExtractZipFile(archive_, unpackInto, held, &held_);
    EXPECT_EQ(unpacked_.done, done);
    from_ = unpackInto + L"\\AP1\\QX-Folder";
    return held_ != nullptr;
  }

  // Stages the unpacked folder for `to`, from the archive when `hold`, and
  // commits it when every file was staged, as a run does.
  PhaseResult Install(bool hold, const std::wstring& to) {
    StagedCopy staging(dir_.path());
    const PhaseResult staged = hold ? InstallHeldFolder(*held_, from_, to, staging) : CopyFolderTree(from_, to, staging);
    return staged.done ? staging.Commit() : staged;
  }

  PhaseResult unpacked_;
  TempDir dir_;
  const std::wstring archive_ = dir_ / L"AP1.zip";
  std::wstring from_;
  std::unique_ptr<HeldArchive> held_;
};

TEST_F(ArchiveInstallTest, EndsAsTheUnpackedFolderCopied) {
  WriteBytes(archive_, BuildTestZip({
                           Entry("AP1/QX-Folder/a.dll", "new a", FILE_ATTRIBUTE_READONLY),
                           Entry("AP1/QX-Folder/sub/b.txt", "b", FILE_ATTRIBUTE_HIDDEN, 0x6021),
                           Entry("AP1/QX-Folder/sub/deeper/c.bin", PseudoRandomBytes(300000, 3)),
                           Entry("AP1/QX-Folder/empty/", "", FILE_ATTRIBUTE_DIRECTORY),
                           Entry("AP1/QX-Folder/d.txt", "new d"),
                           Entry("AP1/QX-Folder/sub/e.txt", "", FILE_ATTRIBUTE_ARCHIVE),
                       }));
  std::map<std::wstring, std::vector<std::wstring>> traces;
  std::map<std::wstring, std::map<std::wstring, FileState>> trees;
  for (const bool hold : {false, true}) {
    const std::wstring round = hold ? L"held" : L"copied";
    const std::wstring to = dir_ / (round + L"-install");
    // An earlier product: a read-only file that is overwritten, one that is not.
    WriteBytes(to + L"\\d.txt", "old d, longer than the new");
    ASSERT_TRUE(::SetFileAttributesW((to + L"\\d.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    WriteBytes(to + L"\\keep.txt", "kept");
    SetLastWrite(to + L"\\keep.txt", FILETIME{0, 30000000});  // alike in both rounds
    ASSERT_EQ(Unpack(round, hold), hold);
    TraceRecorder recorder;
    EXPECT_TRUE(Install(hold, to).done) << round;
    traces[round] = Neutral(recorder.Lines(), from_, to);
    trees[round] = TreeOf(to);
    held_.reset();
  }
  EXPECT_EQ(traces[L"held"], traces[L"copied"]);
  EXPECT_EQ(traces[L"held"].size(), 5u);
  ASSERT_EQ(trees[L"held"].size(), trees[L"copied"].size());
  for (const auto& [path, state] : trees[L"copied"]) {
    EXPECT_TRUE(trees[L"held"][path] == state) << std::string(path.begin(), path.end());
  }
  EXPECT_EQ(trees[L"held"][L"\\d.txt"].bytes, "new d");
  EXPECT_TRUE(trees[L"held"][L"\\d.txt"].attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(trees[L"held"][L"\\empty"].attributes & FILE_ATTRIBUTE_DIRECTORY);
  // The read-only file that was replaced is gone with its moved-aside name,
  // and no staged file is left.
  for (const auto& [path, state] : trees[L"held"]) {
    EXPECT_EQ(path.find(L".~"), std::wstring::npos) << std::string(path.begin(), path.end());
  }
}

// What each target ends as, stated outright for both sources, since both
// now put their files in place through the same steps and a fault there
// would leave them equal: a new target takes the entry's read-only, hidden
// and system attributes, an existing one keeps its own, and each carries
// the entry's bytes and time. Enough new small files to reach the helper
// threads of the copy, and one too big for them.
TEST_F(ArchiveInstallTest, EachTargetTakesTheStatedAttributesAndTime) {
  constexpr DWORD kR = FILE_ATTRIBUTE_READONLY, kH = FILE_ATTRIBUTE_HIDDEN, kS = FILE_ATTRIBUTE_SYSTEM;
  struct Case {
    std::wstring below;
    std::string data;
    DWORD entry;     // the entry's attributes
    bool existing;   // a target of an earlier product, with attributes `before`
    DWORD before;
    DWORD expected;  // read-only, hidden and system after the install
  };
  std::vector<Case> cases = {
      {L"old-ro.txt", "new ro", kH, true, kR, kR},
      {L"old-plain.txt", "new plain", kR | kS, true, 0, 0},
      {L"old-hidden.txt", "", 0, true, kR | kH, kR | kH},
      {L"big.bin", PseudoRandomBytes(300000, 7), kH, false, 0, kH},
      {L"sub\\deep\\f.txt", "deep", kR, false, 0, kR},
  };
  const DWORD cycle[] = {0, kR, kH, kS, kR | kH, FILE_ATTRIBUTE_ARCHIVE};
  for (int i = 0; i < 24; ++i) {
    const DWORD a = cycle[i % 6];
    cases.push_back({L"n" + std::to_wstring(10 + i) + L".txt", "small " + std::to_string(i), a, false, 0,
                     a & (kR | kH | kS)});
  }
  std::vector<TestZipEntry> entries;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string name = "AP1/QX-Folder/";
    for (const wchar_t c : cases[i].below) name += c == L'\\' ? '/' : static_cast<char>(c);
    entries.push_back(Entry(name, cases[i].data, cases[i].entry, static_cast<uint16_t>(0x6000 + i)));
  }
  WriteBytes(archive_, BuildTestZip(entries));

  for (const bool hold : {false, true}) {
    const std::wstring round = hold ? L"held" : L"copied";
    const std::wstring to = dir_ / (round + L"-install");
    for (const Case& c : cases) {
      if (!c.existing) continue;
      WriteBytes(to + L"\\" + c.below, "old bytes, longer than the new ones");
      ASSERT_TRUE(::SetFileAttributesW((to + L"\\" + c.below).c_str(), c.before ? c.before : FILE_ATTRIBUTE_NORMAL));
    }
    ASSERT_EQ(Unpack(round, hold), hold);
    EXPECT_TRUE(Install(hold, to).done) << round;
    held_.reset();
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const std::wstring target = to + L"\\" + c.below;
      const std::string where = std::string(round.begin(), round.end()) + " " + std::string(c.below.begin(), c.below.end());
      EXPECT_EQ(ReadBytes(target), c.data) << where;
      WIN32_FILE_ATTRIBUTE_DATA data{};
      ASSERT_TRUE(::GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) << where;
      EXPECT_EQ(data.dwFileAttributes & (kR | kH | kS), c.expected) << where;
      // The entry's time (2024-01-01 12:00, plus two seconds for each
      // entry before it) is local time.
      SYSTEMTIME local{2024, 1, 1, 1, 12, 0, static_cast<WORD>(2 * i), 0};
      FILETIME localTime{}, expected{};
      ASSERT_TRUE(::SystemTimeToFileTime(&local, &localTime) && ::LocalFileTimeToFileTime(&localTime, &expected));
      EXPECT_EQ(::CompareFileTime(&data.ftLastWriteTime, &expected), 0) << where;
    }
  }
}

// A target held open with no sharing cannot be replaced: the commit fails
// there, the result names it and the error, and everything is as it was,
// the files before it in the archive too.
TEST_F(ArchiveInstallTest, TargetThatCannotBeReplacedLeavesTheTreeAsItWas) {
  WriteBytes(archive_, BuildTestZip({Entry("AP1/QX-Folder/a.txt", "new"), Entry("AP1/QX-Folder/sub/b.txt", "new"),
                                     Entry("AP1/QX-Folder/c.txt", "new")}));
  const std::wstring to = dir_ / L"install";
  const std::wstring locked = to + L"\\sub\\b.txt";
  WriteBytes(locked, "old");
  const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), attributes));
  WriteBytes(to + L"\\a.txt", "old");
  const std::vector<std::string> before = TreeState(to);
  ASSERT_TRUE(Unpack(L"locked", true));
  {
    UniqueFile holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.valid());
    const PhaseResult installed = Install(true, to);
    EXPECT_FALSE(installed.done);
    EXPECT_EQ(installed.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(installed.where, locked);
  }
  EXPECT_EQ(TreeState(to), before);
  EXPECT_EQ(ReadBytes(to + L"\\a.txt"), "old");
  EXPECT_EQ(ReadBytes(locked), "old");
  EXPECT_EQ(::GetFileAttributesW(locked.c_str()) & ~FILE_ATTRIBUTE_ARCHIVE, attributes);
  EXPECT_FALSE(Exists(to + L"\\c.txt"));
}

// A held file's data is read for the first time when it is staged: one
// that fails its check fails the staging, named as the unpacking names a
// damaged entry, and nothing of the product changes, the files staged
// before it included. A folder made for the copy goes with them.
TEST_F(ArchiveInstallTest, DamagedHeldDataFailsTheStagingAndChangesNothing) {
  TestZipEntry damaged = Entry("AP1/QX-Folder/sub/b.txt", std::string(5000, 'b'));
  damaged.badCrc = true;
  WriteBytes(archive_, BuildTestZip({Entry("AP1/QX-Folder/a.txt", "new"), Entry("AP1/QX-Folder/new/x.txt", "x"),
                                     damaged, Entry("AP1/QX-Folder/c.txt", "new")}));
  const std::wstring to = dir_ / L"install";
  WriteBytes(to + L"\\a.txt", "old");
  WriteBytes(to + L"\\sub\\b.txt", "old");
  const std::vector<std::string> before = TreeState(to);
  ASSERT_TRUE(Unpack(L"damaged", true)) << "held: the unpacking does not read it";
  const PhaseResult installed = Install(true, to);
  EXPECT_FALSE(installed.done);
  EXPECT_EQ(installed.cause, L"entry \"AP1/QX-Folder/sub/b.txt\": its data is damaged or does not match its record");
  EXPECT_EQ(TreeState(to), before);
}

// An entry that the unpacking refuses (here: a path that climbs out of the
// target folder) among the files to hold fails the unpacking, and nothing is
// held: no file of the payload is left to install. (It was once declined:
// the unpacking stopped there, reported done, and the files before it were
// installed as if they were the whole payload.)
TEST_F(ArchiveInstallTest, ARefusedEntryLeavesNothingToInstall) {
  const TestZipEntry refused = Entry("AP1/../../p.bin", "p");
  WriteBytes(archive_, BuildTestZip({Entry("AP1/QX-Folder/a.txt", "a"), refused, Entry("AP1/QX-Folder/b.txt", "b"),
                                     Entry("AP1/QX-Folder/late/", "", FILE_ATTRIBUTE_DIRECTORY)}));
  EXPECT_FALSE(Unpack(L"refused", true, false));
  EXPECT_EQ(unpacked_.cause, L"entry \"AP1/../../p.bin\": climbs out of its folder");
  EXPECT_FALSE(Exists(dir_ / L"p.bin"));
  EXPECT_FALSE(Exists(from_ + L"\\b.txt"));
  EXPECT_FALSE(Exists(from_ + L"\\late"));
  EXPECT_TRUE(::DeleteFileW(archive_.c_str())) << "the archive is not held open";
}

}  // namespace

// Copying (staged, then committed, as a run does), deleting and searching
// real folder trees.

#include "system/folder_tree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "common/text.h"
#include "common/unique_handle.h"
#include "system/staged_copy.h"
#include "tests/support/files.h"
#include "tests/support/host_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_recorder.h"
#include "tests/support/tree_state.h"

namespace {

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

class CopyFolderTreeTest : public ::testing::Test {
 protected:
  // A copy as a run makes it: staged, then committed when every file was
  // staged, else undone.
  PhaseResult Copy(const std::wstring& from, const std::wstring& to) {
    StagedCopy staging(dir_.path());
    const PhaseResult staged = CopyFolderTree(from, to, staging);
    return staged.done ? staging.Commit() : staged;
  }

  TempDir dir_;
  const std::wstring from_ = dir_ / L"from";
  const std::wstring to_ = dir_ / L"to";
};

TEST_F(CopyFolderTreeTest, CopiesNestedFoldersIntoAMissingTarget) {
  WriteBytes(from_ + L"\\a.txt", "a");
  WriteBytes(from_ + L"\\sub\\b.txt", "b");
  WriteBytes(from_ + L"\\sub\\deeper\\c.txt", "c");
  MakeFolders(from_ + L"\\empty");
  TraceRecorder traces;

  EXPECT_TRUE(Copy(from_, to_).done);
  EXPECT_EQ(ReadBytes(to_ + L"\\a.txt"), "a");
  EXPECT_EQ(ReadBytes(to_ + L"\\sub\\b.txt"), "b");
  EXPECT_EQ(ReadBytes(to_ + L"\\sub\\deeper\\c.txt"), "c");
  EXPECT_TRUE(IsFolder(to_ + L"\\empty"));
  // Nothing staged, moved aside or noted stays.
  EXPECT_EQ(TreePaths(to_), (std::vector<std::wstring>{L"a.txt", L"empty", L"sub", L"sub\\b.txt", L"sub\\deeper",
                                                       L"sub\\deeper\\c.txt"}));
  EXPECT_EQ(TreePaths(dir_.path()).size(), 2u + 6u + 6u) << "from, to and what they hold";
  const std::vector<std::wstring> lines = traces.Lines();
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      L"Vesk : copy " + from_ + L"\\sub\\deeper\\c.txt to " + to_ +
                          L"\\sub\\deeper\\c.txt"),
            lines.end());
}

TEST_F(CopyFolderTreeTest, OverwrittenFilesKeepTheirOwnAttributes) {
  const std::wstring kept[] = {L"\\ro.txt", L"\\sub\\ro-hidden.txt", L"\\plain.txt"};
  WriteBytes(to_ + kept[0], "old");
  WriteBytes(to_ + kept[1], "old");
  WriteBytes(to_ + kept[2], "old");
  ASSERT_TRUE(::SetFileAttributesW((to_ + kept[0]).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW((to_ + kept[1]).c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  for (const std::wstring& name : kept) WriteBytes(from_ + name, "new");
  // The source's own attributes must not reach an overwritten file...
  ASSERT_TRUE(::SetFileAttributesW((from_ + kept[0]).c_str(), FILE_ATTRIBUTE_HIDDEN));
  // ...but a new file takes them, as a copy does.
  WriteBytes(from_ + L"\\new.txt", "new");
  ASSERT_TRUE(::SetFileAttributesW((from_ + L"\\new.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  DWORD before[3];
  for (int i = 0; i < 3; ++i) before[i] = Attributes(to_ + kept[i]);
  ASSERT_TRUE(before[0] & FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(Copy(from_, to_).done);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadBytes(to_ + kept[i]), "new") << i;
    EXPECT_EQ(Attributes(to_ + kept[i]), before[i]) << i;
  }
  EXPECT_EQ(Attributes(to_ + L"\\ro.txt") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(Attributes(to_ + L"\\new.txt") & FILE_ATTRIBUTE_READONLY, 0u);
}

// Sizes around the copy's buffer (256 KiB): none, one read, exactly one
// buffer, and a last read of one byte; new and overwritten targets alike
// end with the source's bytes and last-write time.
TEST_F(CopyFolderTreeTest, CopiesKeepTheSourcesBytesAndLastWriteTime) {
  constexpr size_t kBuffer = 256 * 1024;
  const size_t sizes[] = {0, 1, kBuffer - 1, kBuffer, kBuffer + 1, 3 * kBuffer + 7};
  FILETIME stamp{};
  SYSTEMTIME when{2019, 5, 0, 17, 8, 30, 12, 0};
  ASSERT_TRUE(::SystemTimeToFileTime(&when, &stamp));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string bytes(sizes[i], '\0');
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 131 + i) & 0xff);
    const std::wstring name = L"\\f" + std::to_wstring(i) + L".bin";
    WriteBytes(from_ + name, bytes);
    UniqueFile file(::CreateFileW((from_ + name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file && ::SetFileTime(file.get(), nullptr, nullptr, &stamp));
    if (i % 2 == 1) WriteBytes(to_ + name, std::string(kBuffer + 3, 'x'));  // a longer file to replace
  }
  EXPECT_TRUE(Copy(from_, to_).done);
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const std::wstring name = L"\\f" + std::to_wstring(i) + L".bin";
    EXPECT_EQ(ReadBytes(to_ + name), ReadBytes(from_ + name)) << sizes[i];
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW((to_ + name).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(::CompareFileTime(&data.ftLastWriteTime, &stamp), 0) << sizes[i];
  }
}

// Makes `source` a file whose reads fail: on Windows, a range that another
// handle has locked (returned in `locker`). Wine 8 keeps such locks
// advisory, so there the source is instead a host link to a file that opens
// but whose every read fails: the reading process's own memory, read from
// address 0, which nothing maps. Returns the error that a read gives.
DWORD MakeUnreadableSource(const std::wstring& source, UniqueFile* locker) {
  WriteBytes(source, std::string(600 * 1024, 'a'));
  locker->reset(::CreateFileW(source.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr));
  if (!*locker || !::LockFile(locker->get(), 300 * 1024, 0, 1024, 0)) return 0;
  const auto readError = [&source]() -> DWORD {
    UniqueFile reader(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!reader) return 0;
    std::string chunk(600 * 1024, '\0');
    DWORD got = 0;
    return ::ReadFile(reader.get(), &chunk[0], static_cast<DWORD>(chunk.size()), &got, nullptr) ? 0
                                                                                                  : ::GetLastError();
  };
  if (const DWORD error = readError()) return error;
  locker->reset();
  const std::string host = HostPath(source);
  if (host.empty() || !::DeleteFileW(source.c_str())) return 0;
  std::string output;
  if (RunHostScript("ln -s /proc/self/mem " + ShellQuoted(host), &output) != 0) return 0;
  return readError();
}

// A source that cannot be read to its end fails the copy with the read's
// error, and nothing stays behind: no half-written file under any name, and
// not the folder made for it.
TEST_F(CopyFolderTreeTest, UnreadableSourceLeavesNoPartialTarget) {
  UniqueFile locker;
  const DWORD readError = MakeUnreadableSource(from_ + L"\\locked.bin", &locker);
  ASSERT_NE(readError, 0u) << "no unreadable source could be made here";
  const PhaseResult copied = Copy(from_, to_);
  EXPECT_FALSE(copied.done);
  EXPECT_EQ(copied.error, static_cast<uint32_t>(readError));
  EXPECT_EQ(copied.where, to_ + L"\\locked.bin");
  EXPECT_FALSE(Exists(to_));
}

// Past its first files small files are staged on helper threads. A source
// that cannot be opened (held with no sharing) among many stops the copy as
// one file after another would: the trace lines up to it, in order, and
// the result naming the target of the file that failed, not the last one
// queued. None of the files is left, before it or after it.
TEST_F(CopyFolderTreeTest, AFailedSourceAmongManyLeavesNoneOfThem) {
  for (int i = 0; i < 80; ++i) WriteBytes(from_ + L"\\f" + std::to_wstring(i) + L".txt", std::to_string(i));
  std::vector<std::wstring> order;  // as the enumeration delivers them
  WIN32_FIND_DATAW entry;
  UniqueFind find(::FindFirstFileW((from_ + L"\\*.*").c_str(), &entry));
  ASSERT_TRUE(find);
  do {
    if (entry.cFileName[0] != L'.') order.push_back(entry.cFileName);
  } while (::FindNextFileW(find.get(), &entry));
  find.reset();
  ASSERT_EQ(order.size(), 80u);
  const size_t held = 50;
  UniqueFile holder(::CreateFileW((from_ + L"\\" + order[held]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr));
  ASSERT_TRUE(holder);
  TraceRecorder traces;

  const PhaseResult copied = Copy(from_, to_);
  EXPECT_FALSE(copied.done);
  EXPECT_EQ(copied.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(copied.where, to_ + L"\\" + order[held]);
  EXPECT_FALSE(Exists(to_));
  const std::vector<std::wstring> lines = traces.Lines();
  ASSERT_EQ(lines.size(), held + 1);
  for (size_t i = 0; i <= held; ++i) {
    EXPECT_EQ(lines[i], L"Vesk : copy " + from_ + L"\\" + order[i] + L" to " + to_ + L"\\" + order[i]) << i;
  }
}

TEST_F(CopyFolderTreeTest, EmptyOrMissingSourceCopiesNothingAndSucceeds) {
  MakeFolders(from_);
  EXPECT_TRUE(Copy(from_, to_).done);
  EXPECT_TRUE(IsFolder(to_));
  EXPECT_TRUE(Copy(dir_ / L"absent", dir_ / L"to2").done);
  EXPECT_TRUE(IsFolder(dir_ / L"to2"));  // made before the source is looked at
}

// A source that is there but cannot be listed must not pass for an empty
// one: the copy fails with the listing's error, naming it. Here the source
// is a file (a payload whose "QX-Folder" is a file, say).
TEST_F(CopyFolderTreeTest, SourceThatCannotBeListedFailsTheCopyAndIsNamed) {
  WriteBytes(from_, "a file where a folder should be");
  const PhaseResult copied = Copy(from_, to_);
  EXPECT_FALSE(copied.done);
  EXPECT_NE(copied.error, 0u);
  EXPECT_EQ(copied.where, from_);
}

TEST_F(CopyFolderTreeTest, TargetFolderThatCannotBeMadeIsNamed) {
  WriteBytes(from_ + L"\\a.txt", "a");
  const PhaseResult copied = Copy(from_, dir_ / L"no-parent\\to");
  EXPECT_FALSE(copied.done);
  EXPECT_EQ(copied.error, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(copied.where, dir_ / L"no-parent\\to");
}

// A file held open with no sharing cannot be moved aside for its
// replacement (Wine lets root write read-only files, so read-only cannot
// serve here). The commit fails there with the sharing violation unchanged
// and the file that could not be replaced, and every step before it is
// undone: the tree is as it was, to the attributes and times of its files.
class HeldTargetTest : public CopyFolderTreeTest {
 protected:
  void SetUp() override {
    WriteBytes(from_ + L"\\aa.txt", "new");
    WriteBytes(from_ + L"\\sub\\deep\\held.txt", "new");
    WriteBytes(from_ + L"\\zz.txt", "new");
    WriteBytes(held_, "old");
    ASSERT_TRUE(::SetFileAttributesW(held_.c_str(), kHeldAttributes));
    WriteBytes(to_ + L"\\aa.txt", "old");
    before_ = TreeState(to_);
    holder_.reset(::CreateFileW(held_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder_);
  }

  void ExpectStoppedAtTheHeldFile(const PhaseResult& result) {
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.error, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(result.where, held_);
    holder_.reset();
    EXPECT_EQ(TreeState(to_), before_);
    EXPECT_EQ(ReadBytes(to_ + L"\\aa.txt"), "old") << "replaced before the failure, and put back";
    EXPECT_FALSE(Exists(to_ + L"\\zz.txt")) << "new, after the failure";
    EXPECT_EQ(ReadBytes(held_), "old");
    EXPECT_EQ(Attributes(held_) & ~FILE_ATTRIBUTE_ARCHIVE, kHeldAttributes);
  }

  static constexpr DWORD kHeldAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  const std::wstring held_ = to_ + L"\\sub\\deep\\held.txt";
  std::vector<std::string> before_;
  UniqueFile holder_;
};

TEST_F(HeldTargetTest, StopsAtTheHeldFileAndNamesIt) { ExpectStoppedAtTheHeldFile(Copy(from_, to_)); }

TEST(DeleteFolderTreeTest, RemovesTheFolderWithEverythingInIt) {
  TempDir dir;
  const std::wstring work = dir / L"AP1";
  WriteBytes(work + L"\\QX-Folder\\a.txt", "a");
  WriteBytes(work + L"\\For Windows\\sub\\b.txt", "b");
  ASSERT_TRUE(::SetFileAttributesW((work + L"\\QX-Folder\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  DeleteFolderTree(work);
  EXPECT_FALSE(Exists(work));
  EXPECT_TRUE(IsFolder(dir.path()));
  DeleteFolderTree(dir / L"absent");  // nothing to do, nothing shown
}

TEST(DeleteFolderTreeTest, ReturnsWithoutAWindowWhenSomethingCannotGo) {
  // Were an error window shown, nobody would close it and the call would
  // never return.
  TempDir dir;
  const std::wstring file = dir / L"AP1\\held.txt";
  WriteBytes(file, "x");
  UniqueFile holder(::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  DeleteFolderTree(dir / L"AP1");
  EXPECT_TRUE(Exists(file));
}

// Makes a folder or a file by its "\\?\" path, which takes names that plain
// paths would alter or refuse.
bool MakeFolderRaw(const std::wstring& path) { return ::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr) != 0; }
bool MakeFileRaw(const std::wstring& path) {
  UniqueFile file(::CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid();
}
bool ExistsRaw(const std::wstring& path) {
  return ::GetFileAttributesW((L"\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(DeleteFolderTreeTest, RemovesReadOnlyEntriesDeepTreesAndUnusualNames) {
  TempDir dir;
  const std::wstring work = dir / L"AP1";
  ASSERT_TRUE(MakeFolderRaw(work));
  // Names that plain paths change or take for devices, and characters that
  // name lists and patterns give a meaning elsewhere.
  for (const wchar_t* name : {L"trailing dot.", L"trailing blank ", L"aux.txt", L"NUL", L"a;b,c",
                              L"[x] %TEMP% $1", L"~1", L" leading blank"}) {
    ASSERT_TRUE(MakeFileRaw(work + L"\\" + name)) << name;
  }
  ASSERT_TRUE(MakeFolderRaw(work + L"\\folder."));
  ASSERT_TRUE(MakeFileRaw(work + L"\\folder.\\inside"));
  // A read-only file in a read-only folder.
  ASSERT_TRUE(MakeFolderRaw(work + L"\\locked"));
  ASSERT_TRUE(MakeFileRaw(work + L"\\locked\\ro.dll"));
  ASSERT_TRUE(::SetFileAttributesW((work + L"\\locked\\ro.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW((work + L"\\locked").c_str(), FILE_ATTRIBUTE_READONLY));
  // A tree far deeper than MAX_PATH characters.
  std::wstring deep = work;
  while (deep.size() < 600) {
    deep += L"\\level-of-a-deep-tree";
    ASSERT_TRUE(MakeFolderRaw(deep));
  }
  ASSERT_TRUE(MakeFileRaw(deep + L"\\bottom.txt"));

  DeleteFolderTree(work);
  EXPECT_FALSE(ExistsRaw(work));
  EXPECT_TRUE(IsFolder(dir.path()));
}

TEST(DeleteFolderTreeTest, RemovesALinkInsideTheTreeButNotWhatItPointsTo) {
  TempDir dir;
  WriteBytes(dir / L"outside\\keep.txt", "keep");
  WriteBytes(dir / L"AP1\\a.txt", "a");
  // A link needs a right that not every Windows account holds, and Wine 8
  // answers success and makes none; but Wine shows a link of the host's file
  // system as a folder link (a reparse point), so there it is made on the
  // host.
  ::CreateSymbolicLinkW((dir / L"AP1\\link").c_str(), (dir / L"outside").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  const bool hostLink = ::GetFileAttributesW((dir / L"AP1\\link").c_str()) == INVALID_FILE_ATTRIBUTES;
  if (hostLink) {
    std::string output;
    EXPECT_EQ(RunHostScript("ln -s " + ShellQuoted(HostPath(dir / L"outside")) + " " +
                                ShellQuoted(HostPath(dir / L"AP1") + "/link"),
                            &output),
              0)
        << output;
  }
  const DWORD link = ::GetFileAttributesW((dir / L"AP1\\link").c_str());
  ASSERT_NE(link, INVALID_FILE_ATTRIBUTES) << "no folder link could be made here";
  ASSERT_TRUE(link & FILE_ATTRIBUTE_REPARSE_POINT) << "no folder link could be made here";
  DeleteFolderTree(dir / L"AP1");
  EXPECT_EQ(ReadBytes(dir / L"outside\\keep.txt"), "keep");
  EXPECT_FALSE(Exists(dir / L"AP1\\a.txt"));
  // Wine 8 cannot remove a host link as a folder (RemoveDirectoryW fails on
  // it), so there the link, and the folder holding it, stay; on Windows
  // both go.
  if (!hostLink) {
    EXPECT_FALSE(Exists(dir / L"AP1"));
  }
}

TEST(FindFileInTreeTest, DepthFirstExactNameFirstMatchWins) {
  TempDir dir;
  // Enumeration delivers folder "a" before the top-level file "x.txt".
  WriteBytes(dir / L"a\\x.txt", "in a");
  WriteBytes(dir / L"x.txt", "top");
  WriteBytes(dir / L"b\\c\\Deep.txt", "deep");
  WriteBytes(dir / L"Upper.TXT", "upper");
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"x.txt", dir / L"a\\x.txt"},
      {L"Deep.txt", dir / L"b\\c\\Deep.txt"},
      {L"Upper.TXT", dir / L"Upper.TXT"},
      {L"deep.txt", L""},   // case counts
      {L"upper.txt", L""},
      {L"c", L""},          // folders are not matches
      {L"Deep", L""},       // whole names only
      {L"missing.txt", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(FindFileInTree(dir.path(), c.name), c.expected) << c.name;
  EXPECT_EQ(FindFileInTree(dir / L"absent", L"x.txt"), L"");
}

}  // namespace

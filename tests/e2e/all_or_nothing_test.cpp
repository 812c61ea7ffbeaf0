// A patch run over an installed product changes it whole or not at all:
// a file that cannot be replaced, a run killed at any moment of its copy,
// a disk that fills up. Judged by walking the whole product tree.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "system/staged_journal.h"
#include "tests/e2e/patch_fixture.h"
#include "tests/support/files.h"
#include "tests/support/tree_state.h"

namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

// Bytes that do not compress, the same for the same seed.
std::string Scrambled(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

void SetLastWrite(const std::wstring& path, uint32_t seconds) {
  UniqueFile file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.valid());
  ULARGE_INTEGER value{};
  value.QuadPart = (13000000000ull + seconds) * 10000000ull;
  const FILETIME time{value.LowPart, value.HighPart};
  ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
}

class AllOrNothingTest : public PatchFixture {
 protected:
  // A product file in its old and new versions (empty old: the run adds it).
  struct ProductFile {
    std::wstring below;
    std::string before;
    std::string after;
    DWORD attributes;
  };

  // Lays the old product down again: files, attributes and times.
  void InstallOldProduct() {
    RemoveTree(install_);
    MakeFolders(install_);
    uint32_t second = 0;
    for (const ProductFile& f : files_) {
      if (f.before.empty()) continue;
      WriteBytes(install_ + L"\\" + f.below, f.before);
      SetLastWrite(install_ + L"\\" + f.below, ++second * 7);
      if (f.attributes != 0) {
        ASSERT_TRUE(::SetFileAttributesW((install_ + L"\\" + f.below).c_str(), f.attributes));
      }
    }
  }

  void PackNewProduct() {
    for (const ProductFile& f : files_) AddPayload(L"QX-Folder\\" + f.below, f.after);
    Pack();
    PointAppPathsAt(install_);
  }

  // Every product file holds its old bytes or its new ones, whole (an added
  // file may be missing); anything else in the tree is the run's own, named
  // so that nobody takes it for a product file.
  void ExpectEveryFileWhole(const std::string& when) {
    std::map<std::wstring, const ProductFile*> known;
    for (const ProductFile& f : files_) known[f.below] = &f;
    for (const std::wstring& path : TreePaths(install_)) {
      const std::string where = when + ": " + std::string(path.begin(), path.end());
      if (IsFolder(install_ + L"\\" + path)) continue;
      const auto it = known.find(path);
      if (it == known.end()) {
        EXPECT_TRUE(path == kCopyJournalName || path.find(L".~") != std::wstring::npos) << where;
        continue;
      }
      const std::string bytes = ReadBytes(install_ + L"\\" + path);
      EXPECT_TRUE(bytes == it->second->before || bytes == it->second->after) << where << " is torn";
    }
  }

  void ExpectNewProductAlone(const std::string& when) {
    std::vector<std::wstring> expected;
    for (const ProductFile& f : files_) {
      EXPECT_TRUE(ReadBytes(install_ + L"\\" + f.below) == f.after) << when;
      expected.push_back(f.below);
    }
    expected.push_back(L"sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreePaths(install_), expected) << when << ": nothing staged or moved aside stays";
  }

  std::vector<ProductFile> files_;
};

// Ten product files a.dll to j.dll, with f.dll held open by another
// program: the run fails with 6 naming it, and the product is exactly as
// it was: bytes, attributes and times of every file.
TEST_F(AllOrNothingTest, AHeldFileLeavesTheWholeProductAsItWas) {
  for (char c = 'a'; c <= 'j'; ++c) {
    const std::wstring name = std::wstring(1, static_cast<wchar_t>(c)) + L".dll";
    const DWORD attributes = c == 'b' ? FILE_ATTRIBUTE_READONLY : c == 'c' ? FILE_ATTRIBUTE_HIDDEN : 0;
    files_.push_back({name, "old " + std::string(1, c) + std::string(3000, c), "new " + std::string(1, c), attributes});
  }
  files_.push_back({L"sub\\k.dll", "", "new k", 0});  // a file of a folder the run adds
  PackNewProduct();
  InstallOldProduct();
  const std::vector<std::string> before = TreeState(install_);
  ProgramResult run;
  {
    UniqueFile held(::CreateFileW((install_ + L"\\f.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    ASSERT_TRUE(held.valid());
    run = RunPatch();
  }
  EXPECT_EQ(run.exitCode, 6u);
  EXPECT_EQ(Record(L"ErrorWord"), kFailureWord);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorFile"), install_ + L"\\f.dll");
  EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(L"32: "));
  EXPECT_EQ(TreeState(install_), before);
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
  EXPECT_THAT(run.traces, ::testing::Contains(L"Vesk : Copy QX-Folder"));
}

// Killed at many moments of its copy (at trace lines of the staging, and
// at growing delays after the last of them, which fall in the commit), the
// run leaves every product file whole, old or new; the next run puts right
// what the killed one left, ends with 0 and leaves the new product alone.
TEST_F(AllOrNothingTest, ARunKilledAtAnyMomentLeavesNoFileTornAndTheNextRunFinishes) {
  files_ = {
      {L"big.dat", Scrambled(3 << 20, 1), Scrambled(3 << 20, 2), 0},
      {L"core.dll", "old core", "new core", FILE_ATTRIBUTE_READONLY},
      {L"QXTideWatch.exe", "old program", "new program", 0},
      {L"sub\\added.dll", "", "added", 0},
  };
  for (int i = 0; i < 6; ++i) {
    files_.push_back({L"m" + std::to_wstring(i) + L".dll", "old m" + std::to_string(i), "new m" + std::to_string(i), 0});
  }
  PackNewProduct();
  // Kill points: at the n-th copy line of the staging, or a delay after the
  // last one.
  struct Kill {
    int copyLine;  // 1-based; 0: the last
    int delayMs;
  };
  // Under qemu-user the commit here takes some 50 to 200 ms after the last
  // line; natively a few: the delays spread over both.
  const Kill kills[] = {{2, 0}, {5, 0}, {0, 0}, {0, 1}, {0, 4}, {0, 16}, {0, 48}, {0, 96}};
  const size_t copyLines = files_.size();
  int interrupted = 0;
  for (const Kill& kill : kills) {
    const std::string when = "kill at copy line " + std::to_string(kill.copyLine) + " + " +
                             std::to_string(kill.delayMs) + " ms";
    InstallOldProduct();
    size_t seen = 0;
    const ProgramResult killed = RunPatchKilled([&](const std::wstring& line) {
      if (line.rfind(L"Vesk : copy ", 0) != 0) return -1;
      ++seen;
      const size_t at = kill.copyLine == 0 ? copyLines : static_cast<size_t>(kill.copyLine);
      return seen == at ? kill.delayMs : -1;
    });
    ASSERT_TRUE(killed.started) << when;
    if (killed.killed) ++interrupted;
    ExpectEveryFileWhole(when);

    const ProgramResult next = RunPatch();
    EXPECT_EQ(next.exitCode, 0u) << when;
    EXPECT_EQ(Record(L"ErrorCode"), L"0") << when;
    ExpectNewProductAlone(when);
    EXPECT_THAT(TemplateLeftovers(), IsEmpty()) << when;
  }
  // The kills at a copy line always come in the middle of the copy.
  EXPECT_GE(interrupted, 3);
}

// A disk that fills up while the files are staged: the product is as it
// was and the run records 6 naming the file. Adapted: no filesystem can be
// made full here (no mount rights in a plain container), so the host's
// limit on the size of a file that a process writes (RLIMIT_FSIZE, with its
// signal ignored) makes the write fail as a full disk would, at the staged
// copy of a file bigger than the limit. The archive compresses it well
// below the limit, so only the staging meets it.
TEST_F(AllOrNothingTest, ADiskThatFillsUpWhileStagingChangesNothing) {
  files_ = {
      {L"a.dll", "old a", "new a", 0},
      {L"big.dat", "old big", std::string(3 << 20, 'z'), 0},
      {L"c.dll", "old c", "new c", 0},
  };
  PackNewProduct();
  InstallOldProduct();
  const std::vector<std::string> before = TreeState(install_);
  const ProgramResult run = RunPatchWithoutDisplay(true, "ulimit -f 1024 && trap '' XFSZ || exit 125");
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 6u);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorFile"), install_ + L"\\big.dat");
  EXPECT_EQ(TreeState(install_), before);
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
}

}  // namespace

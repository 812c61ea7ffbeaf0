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
#include "tests/support/process.h"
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

  // The same payload with a description of the install folder itself and
  // `ReplaceAtRestart` as given; the version gate on where `checkVersion`
  // is given.
  void PackNewProductReplacingAtRestart(int replaceAtRestart, const std::string& checkVersion = "") {
    for (const ProductFile& f : files_) AddPayload(L"QX-Folder\\" + f.below, f.after);
    Pack(IniText({"[Info]", "Path=" + std::string(install_.begin(), install_.end()), "IsReg=0",
                  "FileName=QXTideWatch.exe", "ZipName=AP1", checkVersion.empty() ? "IsCheckVer=0" : "IsCheckVer=1",
                  "CheckVersion=" + checkVersion, "Caption=Restart patch",
                  "ReplaceAtRestart=" + std::to_string(replaceAtRestart)}));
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

// A file open as a program that loaded it holds it: others may read and
// write it, but not rename or delete it.
UniqueFile HoldWithoutShareDelete(const std::wstring& path) {
  return UniqueFile(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The files in the product folder whose names a run gives its own files.
std::vector<std::wstring> RunFilesIn(const std::wstring& folder) {
  std::vector<std::wstring> found;
  for (const std::wstring& path : TreePaths(folder)) {
    if (path.find(L".~") != std::wstring::npos || path == kCopyJournalName) found.push_back(path);
  }
  return found;
}

// The machine's pending file operations as the registry holds them, one
// string each.
std::vector<std::wstring> PendingOperationStrings() {
  DWORD bytes = 0;
  const wchar_t* key = L"System\\CurrentControlSet\\Control\\Session Manager";
  const wchar_t* value = L"PendingFileRenameOperations";
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_MULTI_SZ, nullptr, &text[0], &bytes) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<std::wstring> strings;
  for (const wchar_t* s = text.c_str(); *s != L'\0' && s < text.c_str() + text.size(); s += wcslen(s) + 1) {
    strings.push_back(s);
  }
  return strings;
}

size_t Occurrences(const std::vector<std::wstring>& strings, const std::wstring& ending) {
  return static_cast<size_t>(std::count_if(strings.begin(), strings.end(), [&ending](const std::wstring& s) {
    return s.size() >= ending.size() && _wcsicmp(s.c_str() + s.size() - ending.size(), ending.c_str()) == 0;
  }));
}

// A product DLL held by another program (opened without share-delete, as a
// program that loaded it holds it). With ReplaceAtRestart at 0 the run
// fails and changes nothing. With 1 it updates everything else, runs to its
// end and exits 3010, the held DLL old and its new bytes waiting beside it
// for the restart. A newer patch run before the restart replaces what
// waits and asks for no second operation. Once the holder is gone, a restart of
// the prefix (`wineboot -r`, which carries out the pending operations as
// Windows does when it starts) puts the new DLL in place and leaves nothing
// of the runs behind.
TEST_F(AllOrNothingTest, AHeldFileIsReplacedAtTheRestartWhereTheDescriptionAllowsIt) {
  files_ = {
      {L"a.dll", "old a", "new a", 0},
      {L"core.dll", "old core " + std::string(2000, 'c'), "new core", 0},
      {L"QXTideWatch.exe", "old program", "new program", 0},
      {L"sub\\added.dll", "", "added", 0},
  };
  const std::wstring core = install_ + L"\\core.dll";
  PackNewProductReplacingAtRestart(0);
  InstallOldProduct();
  const std::vector<std::string> before = TreeState(install_);
  {
    const UniqueFile holder = HoldWithoutShareDelete(core);
    ASSERT_TRUE(holder.valid());
    const ProgramResult refused = RunPatch();
    EXPECT_EQ(refused.exitCode, 6u);
    EXPECT_EQ(Record(L"ErrorCode"), L"6");
    EXPECT_EQ(Record(L"ErrorFile"), core);
    EXPECT_EQ(Record(L"PendingFiles"), L"NONE");
    EXPECT_EQ(TreeState(install_), before) << "with ReplaceAtRestart=0 nothing changes";
  }

  PackNewProductReplacingAtRestart(1);
  std::wstring waiting;
  {
    const UniqueFile holder = HoldWithoutShareDelete(core);
    ASSERT_TRUE(holder.valid());
    const ProgramResult run = RunPatch();
    EXPECT_EQ(run.exitCode, 3010u);
    EXPECT_EQ(Record(L"ErrorWord"), L"Updated. The update finishes when Windows restarts.");
    EXPECT_EQ(Record(L"ErrorCode"), L"3010");
    EXPECT_EQ(Record(L"ErrorFile"), core);
    EXPECT_EQ(Record(L"PendingFiles"), L"1");
    EXPECT_EQ(Record(L"ErrorDetail"), L"NONE");
    EXPECT_THAT(run.traces, ::testing::Contains(L"Vesk : in use, replaced when Windows restarts: " + core));
    EXPECT_EQ(ReadBytes(install_ + L"\\a.dll"), "new a");
    EXPECT_EQ(ReadBytes(install_ + L"\\QXTideWatch.exe"), "new program");
    EXPECT_EQ(ReadBytes(install_ + L"\\sub\\added.dll"), "added");
    EXPECT_EQ(ReadBytes(core), files_[1].before) << "the held file is still the old one";
    const std::vector<std::wstring> left = RunFilesIn(install_);
    ASSERT_EQ(left.size(), 1u) << "only the file that waits for the restart";
    EXPECT_THAT(left[0], StartsWith(L"core.dll.~"));
    waiting = install_ + L"\\" + left[0];
    EXPECT_EQ(ReadBytes(waiting), "new core");
    EXPECT_EQ(Occurrences(PendingOperationStrings(), waiting), 1u);
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());

    // Before the restart, a patch with a newer DLL: what waits is the
    // newest version of the DLL, replaced in its place.
    files_[1].after = "newer core";
    PackNewProductReplacingAtRestart(1);
    const ProgramResult again = RunPatch();
    EXPECT_EQ(again.exitCode, 3010u);
    EXPECT_EQ(Record(L"ErrorFile"), core);
    EXPECT_EQ(Record(L"PendingFiles"), L"1");
    EXPECT_EQ(RunFilesIn(install_), left) << "no second file waits";
    EXPECT_EQ(ReadBytes(waiting), "newer core");
    const std::vector<std::wstring> pending = PendingOperationStrings();
    EXPECT_EQ(Occurrences(pending, L"\\core.dll"), 1u) << "no second operation for the DLL";
    EXPECT_EQ(ReadBytes(core), files_[1].before);
  }

  // The holder has ended: the prefix restarts.
  const CapturedRun restart = RunCaptured(L"wineboot.exe -r", 300000);
  ASSERT_EQ(restart.exitCode, 0) << restart.err;
  EXPECT_EQ(ReadBytes(core), "newer core");
  EXPECT_FALSE(Exists(waiting));
  EXPECT_EQ(Occurrences(PendingOperationStrings(), waiting), 0u);
  ExpectNewProductAlone("after the restart");
}

// The product's main program held while a patch replaces it: the next
// patch, before the restart, is judged by the version gate against the
// program that waits for the restart, the one the product will have. A
// patch for that version is accepted (it would be refused by the old one).
TEST_F(AllOrNothingTest, TheGateReadsTheProgramThatWaitsForTheRestart) {
  const std::string v15 = ReadBytes(HelperProgram(L"product_15_11_1_3.exe"));
  const std::string v16 = ReadBytes(HelperProgram(L"product_16_11_0_5.exe"));
  ASSERT_FALSE(v15.empty());
  ASSERT_FALSE(v16.empty());
  files_ = {{L"QXTideWatch.exe", v15, v16, 0}, {L"a.dll", "old a", "new a", 0}};
  const std::wstring program = install_ + L"\\QXTideWatch.exe";
  InstallOldProduct();
  {
    const UniqueFile holder = HoldWithoutShareDelete(program);
    ASSERT_TRUE(holder.valid());
    PackNewProductReplacingAtRestart(1, "15.11.1.3");
    EXPECT_EQ(RunPatch().exitCode, 3010u);
    EXPECT_EQ(Record(L"ErrorFile"), program);

    files_[1].after = "newer a";
    PackNewProductReplacingAtRestart(1, "16.11");
    const ProgramResult next = RunPatch();
    EXPECT_EQ(next.exitCode, 3010u) << "the gate read the waiting 16.11.0.5, not the old 15.11.1.3";
    EXPECT_EQ(Record(L"ErrorCode"), L"3010");
    EXPECT_EQ(ReadBytes(install_ + L"\\a.dll"), "newer a");
    EXPECT_EQ(ReadBytes(program), v15);
  }
  const CapturedRun restart = RunCaptured(L"wineboot.exe -r", 300000);
  ASSERT_EQ(restart.exitCode, 0) << restart.err;
  EXPECT_EQ(ReadBytes(program), v16);
  EXPECT_THAT(RunFilesIn(install_), IsEmpty());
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

// Patches that carry product files as deltas against the installed version:
// they install exactly what the patch with whole files installs, and a base
// that is not the one the delta was made from ends the run with code 6,
// nothing replaced and nothing left.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "container/sha256.h"
#include "tests/e2e/patch_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/test_zip_builder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct FileState {
  std::string bytes;
  DWORD attributes = 0;
  ULONGLONG written = 0;
  bool operator==(const FileState& o) const {
    return bytes == o.bytes && attributes == o.attributes && written == o.written;
  }
};
using Tree = std::map<std::wstring, FileState>;

void Walk(const std::wstring& root, const std::wstring& below, Tree* tree) {
  WIN32_FIND_DATAW found{};
  const std::wstring folder = below.empty() ? root : root + L"\\" + below;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring relative = below.empty() ? name : below + L"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Walk(root, relative, tree);
      continue;
    }
    FileState& state = (*tree)[relative];
    state.bytes = ReadBytes(root + L"\\" + relative);
    state.attributes = found.dwFileAttributes;
    state.written = (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

Tree TreeOf(const std::wstring& root) {
  Tree tree;
  Walk(root, L"", &tree);
  return tree;
}

std::wstring Sha256Text(const std::string& bytes) {
  Sha256Digest digest{};
  EXPECT_TRUE(HashBytes(bytes.data(), bytes.size(), &digest));
  return DigestText(digest);
}

std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

std::string Edited(std::string s, size_t every) {
  for (size_t i = every / 2; i < s.size(); i += every) s[i] = static_cast<char>(s[i] ^ 0x5A);
  return s;
}

// The method that --inspect names for the entry of a product file ("" when
// it lists none): its lines read "  METHOD SIZE STORED CRC NAME".
std::string MethodOf(const std::string& inspect, const std::string& file) {
  const std::string name = " AP1/QX-Folder/" + file;
  size_t start = 0;
  for (size_t end; (end = inspect.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = inspect.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name) != 0) continue;
    if (line.compare(0, 2, "  ") != 0) return "";
    return line.substr(2, line.find(' ', 2) - 2);
  }
  return "";
}

class DeltaPatchTest : public PatchFixture {
 public:
  // For the table of ways to spoil a run.
  using PatchFixture::install_;
  using PatchFixture::patch_;

 protected:
  void SetUp() override {
    PatchFixture::SetUp();
    base_ = work_ / L"base";
    // The installed version 1.4.0.5...
    WriteBytes(base_ + L"\\core.dll", kCore);
    WriteBytes(base_ + L"\\same.dll", kSame);
    WriteBytes(base_ + L"\\conf\\core.xml", "<config><item>1</item></config>\r\n");
    // ...and 1.4.0.6: one program changed, one not, one file new, one without a base.
    AddPayload(L"QX-Folder\\core.dll", Edited(kCore, 4001));
    AddPayload(L"QX-Folder\\same.dll", kSame);
    AddPayload(L"QX-Folder\\conf\\core.xml", "<config><item>2</item></config>\r\n");
    std::string added;
    for (int line = 0; line < 20; ++line) added += "new in 1.4.0.6, line " + std::to_string(line) + "\r\n";
    AddPayload(L"QX-Folder\\new.txt", added);
    ::SetFileAttributesW((payload_ + L"\\QX-Folder\\core.dll").c_str(), FILE_ATTRIBUTE_HIDDEN);
    PointAppPathsAt(install_);
  }

  // The install folder as the base version left it.
  void InstallBase() {
    for (const auto& file : TreeOf(install_)) {
      const std::wstring path = install_ + L"\\" + file.first;
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(path.c_str());
    }
    for (const auto& file : TreeOf(base_)) WriteBytes(install_ + L"\\" + file.first, file.second.bytes);
  }

  // A key of the result record, uncut (Record reads at most 259 characters,
  // as the program reads its own texts; a caller may read more).
  std::wstring WholeRecord(const wchar_t* key) const {
    std::wstring value(4096, L'\0');
    const std::wstring log = patch_.substr(0, patch_.size() - 4) + L".log";
    value.resize(::GetPrivateProfileStringW(L"Log", key, L"", &value[0], static_cast<DWORD>(value.size()),
                                            log.c_str()));
    return value;
  }

  // Packs with or without the base; the patch program's size.
  size_t PackAgainst(bool withBase) {
    packBase_ = withBase ? base_ : std::wstring();
    Pack();
    return FileBytes(patch_).size();
  }


 public:
  const std::string kCore = PseudoRandomBytes(300000, 17);
  const std::string kSame = PseudoRandomBytes(40000, 23);
  std::wstring base_;
};

// With either method for the files carried whole: the delta patch's whole
// files are entries of that method, and it installs what the full patch of
// the same method installs.
TEST_F(DeltaPatchTest, InstallsExactlyTheTreeThatTheFullPatchInstalls) {
  // A file that Zstandard makes no smaller (conf\core.xml, 33 bytes) is
  // stored; deflated archives keep every file deflated.
  const struct {
    const wchar_t* options;
    const char* wholeMethod;  // as --inspect names it
    const char* smallMethod;
  } methods[] = {{L"--method deflate", "deflate", "deflate"}, {L"--method zstd", "zstd", "stored"}};
  const std::wstring pack = std::wstring(TESSARA_BUILD_DIR) + L"\\tools\\pack\\tessara-pack.exe";
  for (const auto& m : methods) {
    SCOPED_TRACE(m.wholeMethod);
    packOptions_ = m.options;
    const size_t fullSize = PackAgainst(false);
    InstallBase();
    ASSERT_EQ(RunPatch().exitCode, 0u);
    const Tree full = TreeOf(install_);
    ASSERT_EQ(full.size(), 4u);

    const size_t deltaSize = PackAgainst(true);
    std::string inspect;
    RunAndCapture(Quoted(pack) + L" --inspect " + Quoted(patch_), &inspect);
    // core.dll as a delta; same.dll (equal to its base) left out, the run
    // leaves the installed one; conf\core.xml (its delta is larger than the
    // file) and new.txt (no base) whole, by the method asked for.
    EXPECT_EQ(MethodOf(inspect, "core.dll"), "delta") << inspect;
    EXPECT_EQ(MethodOf(inspect, "same.dll"), "") << inspect;
    EXPECT_EQ(MethodOf(inspect, "conf/core.xml"), m.smallMethod) << inspect;
    EXPECT_EQ(MethodOf(inspect, "new.txt"), m.wholeMethod) << inspect;
    InstallBase();
    const ProgramResult run = RunPatch();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Record(L"ErrorCode"), L"0");
    const Tree delta = TreeOf(install_);
    EXPECT_EQ(delta.size(), full.size());
    for (const auto& file : full) {
      SCOPED_TRACE(file.first);
      ASSERT_EQ(delta.count(file.first), 1u);
      const FileState& made = delta.at(file.first);
      EXPECT_TRUE(made.bytes == file.second.bytes) << "bytes";
      EXPECT_EQ(made.attributes, file.second.attributes);
      // The file left out is the installed one, with its own time.
      if (file.first != L"same.dll") {
        EXPECT_EQ(made.written, file.second.written);
      }
    }
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
    // The two programs travel as a few bytes instead of 340 KB.
    EXPECT_LT(deltaSize + 300000, fullSize);
  }
}

// One patch for two released versions: core.dll differs in each, so it
// travels as a delta set with a delta for each; the patch installs on
// either version what the full patch installs. A locally changed core.dll
// fails it with code 6, unless --whole-fallback carried the file whole.
TEST_F(DeltaPatchTest, OnePatchForTwoVersionsInstallsOnEach) {
  const std::wstring pack = std::wstring(TESSARA_BUILD_DIR) + L"\\tools\\pack\\tessara-pack.exe";
  const std::wstring v1 = base_;
  const std::wstring v2 = work_ / L"base2";
  WriteBytes(v2 + L"\\core.dll", Edited(kCore, 3001));
  WriteBytes(v2 + L"\\same.dll", kSame);
  WriteBytes(v2 + L"\\conf\\core.xml", "<config><item>1</item></config>\r\n");
  packOptions_ = L"--method zstd";
  const size_t fullSize = PackAgainst(false);
  InstallBase();
  ASSERT_EQ(RunPatch().exitCode, 0u);
  const Tree full = TreeOf(install_);

  const struct {
    const char* name;
    const wchar_t* more;
    const char* coreMethod;  // as --inspect names it
    std::string installed;   // core.dll before the run
    unsigned exitCode;
  } cases[] = {
      {"the first version", L"", "delta-set", kCore, 0},
      {"the second version", L"", "delta-set", Edited(kCore, 3001), 0},
      {"a locally changed file", L"", "delta-set", Edited(kCore, 2001), 6},
      // Whole: random bytes, which Zstandard makes no smaller, so stored.
      {"a locally changed file, whole fallback", L" --whole-fallback", "stored", Edited(kCore, 2001), 0},
      {"the second version, whole fallback", L" --whole-fallback", "stored", Edited(kCore, 3001), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    packOptions_ = L"--method zstd --base " + Quoted(v2) + c.more;
    const size_t size = PackAgainst(true);
    std::string inspect;
    RunAndCapture(Quoted(pack) + L" --inspect " + Quoted(patch_), &inspect);
    EXPECT_EQ(MethodOf(inspect, "core.dll"), c.coreMethod) << inspect;
    EXPECT_EQ(MethodOf(inspect, "same.dll"), "") << "equal in both versions: left out";
    if (std::string(c.coreMethod) == "delta-set") {
      EXPECT_LT(size + 250000, fullSize) << "two deltas of core.dll instead of 300 KB";
    }
    InstallBase();
    WriteBytes(install_ + L"\\core.dll", c.installed);
    const Tree before = TreeOf(install_);
    const ProgramResult run = RunPatch();
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.exitCode != 0) {
      EXPECT_THAT(WholeRecord(L"ErrorDetail"),
                  HasSubstr(L"installed file differs from the version this patch was made from: " + install_ +
                            L"\\core.dll, expected SHA-256 " + Sha256Text(Edited(kCore, 3001)) + L" or " +
                            Sha256Text(kCore) + L", found " + Sha256Text(c.installed)));
      EXPECT_TRUE(TreeOf(install_) == before) << "nothing replaced";
      continue;
    }
    const Tree made = TreeOf(install_);
    ASSERT_EQ(made.size(), full.size());
    for (const auto& file : full) {
      SCOPED_TRACE(file.first);
      ASSERT_EQ(made.count(file.first), 1u);
      EXPECT_TRUE(made.at(file.first).bytes == file.second.bytes) << "bytes";
    }
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
  }
  std::string output;
  packOptions_ = L"--method zstd --base " + Quoted(v2);
  PackAgainst(true);
  RunAndCapture(Quoted(pack) + L" --explain " + Quoted(patch_), &output);
  EXPECT_THAT(output, HasSubstr("core.dll: ")) << output;
  EXPECT_THAT(output, HasSubstr(", one delta for each of 2 bases")) << output;
  EXPECT_THAT(output, HasSubstr("base: <install folder>\\core.dll, 300000 bytes, SHA-256 " + Narrow(Sha256Text(kCore))))
      << output;
  EXPECT_THAT(output, HasSubstr("base: <install folder>\\core.dll, 300000 bytes, SHA-256 " +
                                Narrow(Sha256Text(Edited(kCore, 3001)))))
      << output;
}

// A delta set is weighed whole against the file compressed: against one
// version core.dll changed in a few bytes, against the other in half of
// them. Deflate hands on its output as it goes, so the file's compression
// stops early; it must go on past the whole set, not past the first delta
// alone, or the set (half the file) loses to a measure of a few pieces.
TEST_F(DeltaPatchTest, ADeltaSetIsWeighedWholeAgainstTheFileCompressed) {
  const std::wstring pack = std::wstring(TESSARA_BUILD_DIR) + L"\\tools\\pack\\tessara-pack.exe";
  const std::wstring v2 = work_ / L"base2";
  const std::string halfChanged = Edited(kCore, 4001).substr(0, 150000) + PseudoRandomBytes(150000, 31);
  WriteBytes(v2 + L"\\core.dll", halfChanged);
  WriteBytes(v2 + L"\\same.dll", kSame);
  WriteBytes(v2 + L"\\conf\\core.xml", "<config><item>1</item></config>\r\n");
  packOptions_ = L"--method deflate --base " + Quoted(v2);
  PackAgainst(true);
  std::string inspect;
  RunAndCapture(Quoted(pack) + L" --inspect " + Quoted(patch_), &inspect);
  EXPECT_EQ(MethodOf(inspect, "core.dll"), "delta-set") << inspect;
  // Random bytes deflate to about their own size; the compression stopped
  // once past the set, so the row gives what it had made as a lower bound.
  EXPECT_THAT(packOutput_, HasSubstr("AP1/QX-Folder/core.dll: a set of deltas, one per distinct base; smaller than "
                                     "the file compressed (at least "))
      << packOutput_;
  InstallBase();
  WriteBytes(install_ + L"\\core.dll", halfChanged);
  ASSERT_EQ(RunPatch().exitCode, 0u);
  EXPECT_TRUE(FileBytes(install_ + L"\\core.dll") == Edited(kCore, 4001)) << "bytes";
}

TEST_F(DeltaPatchTest, ExplainListsEachDeltaWithItsBaseAndWarnsThatTheGateIsOff) {
  PackAgainst(true);
  std::string output;
  const std::wstring pack = std::wstring(TESSARA_BUILD_DIR) + L"\\tools\\pack\\tessara-pack.exe";
  RunAndCapture(Quoted(pack) + L" --explain " + Quoted(patch_), &output);
  EXPECT_THAT(output, HasSubstr("core.dll: ")) << output;
  EXPECT_THAT(output, HasSubstr("bytes for a file of 300000 bytes")) << output;
  EXPECT_THAT(output, HasSubstr("base: <install folder>\\core.dll, 300000 bytes, SHA-256 ")) << output;
  EXPECT_THAT(output, HasSubstr("1 delta but the version gate is off")) << output;
  EXPECT_THAT(output, Not(HasSubstr("same.dll"))) << "unchanged, left out";
  EXPECT_THAT(output, Not(HasSubstr("new.txt: "))) << "no base, carried whole";
}

TEST_F(DeltaPatchTest, ABaseThatIsNotTheOneOfTheDeltaEndsWithSixAndChangesNothing) {
  PackAgainst(true);
  const struct {
    const char* name;
    void (*spoil)(DeltaPatchTest&);
    bool baseDiffers;  // else the record names another cause
  } cases[] = {
      {"base changed by one byte",
       [](DeltaPatchTest& t) {
         std::string changed = t.kCore;
         changed[150000] = static_cast<char>(changed[150000] ^ 1);
         WriteBytes(t.install_ + L"\\core.dll", changed);
       },
       true},
      {"base missing", [](DeltaPatchTest& t) { ::DeleteFileW((t.install_ + L"\\core.dll").c_str()); }, false},
      {"base of another size", [](DeltaPatchTest& t) { WriteBytes(t.install_ + L"\\core.dll", t.kCore + "x"); },
       true},
      {"delta cut short",
       [](DeltaPatchTest& t) {
         // The delta entry's stored size, one byte less in both its headers.
         std::string patch = t.FileBytes(t.patch_);
         const struct {
           const char* signature;
           size_t method, compressed;
         } headers[] = {{"PK\x03\x04", 8, 18}, {"PK\x01\x02", 10, 20}};
         int spoiled = 0;
         for (const auto& h : headers) {
           for (size_t at = patch.find(h.signature); at != std::string::npos; at = patch.find(h.signature, at + 1)) {
             if (static_cast<unsigned char>(patch[at + h.method]) != 0x7A ||
                 static_cast<unsigned char>(patch[at + h.method + 1]) != 0xD1) {
               continue;
             }
             --patch[at + h.compressed];  // deltas here are a few hundred bytes: no borrow
             ++spoiled;
           }
         }
         ASSERT_EQ(spoiled, 2) << "one delta entry, with two headers";
         WriteBytes(t.patch_, patch);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackAgainst(true);
    InstallBase();
    c.spoil(*this);
    const Tree before = TreeOf(install_);
    const ProgramResult run = RunPatch();
    EXPECT_EQ(run.exitCode, 6u);
    EXPECT_EQ(Record(L"ErrorCode"), L"6");
    EXPECT_EQ(Record(L"ErrorWord"), kFailureWord);
    EXPECT_EQ(Record(L"ErrorFile"), install_ + L"\\core.dll");
    // The record says that the installed file is not the one the patch was
    // made from, with both hashes, so that the author can tell which
    // version (or local change) the machine has.
    const std::wstring differs = L"installed file differs from the version this patch was made from: " + install_ +
                                 L"\\core.dll, expected SHA-256 " + Sha256Text(kCore) + L", found " +
                                 Sha256Text(ReadBytes(install_ + L"\\core.dll"));
    if (c.baseDiffers) {
      EXPECT_EQ(WholeRecord(L"ErrorDetail"), differs);
    } else {
      EXPECT_THAT(Record(L"ErrorDetail"), Not(HasSubstr(L"installed file differs")));
    }
    EXPECT_TRUE(TreeOf(install_) == before) << "nothing replaced";
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
  }
}

}  // namespace

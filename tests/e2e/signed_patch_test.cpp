// Signed patch programs under Wine: packed, then signed with a throw-away
// certificate as a patch author would sign them, and run silently against a
// real install folder. A signature that matches its file changes nothing
// about the run but its first trace line, which names the signer. A file
// that no longer matches its signature (a payload changed after signing, the
// attacker's swap of stored bytes with their CRC-32 mended, a damaged
// certificate table or Security entry) ends as a failed update before the
// description or the payload is used: nothing installed, nothing left behind.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/unique_handle.h"
#include "tests/container/signed_container.h"
#include "tests/e2e/patch_fixture.h"
#include "tests/support/files.h"
#include "tests/support/patch_bytes.h"
#include "tests/support/test_signer.h"
#include "tests/support/test_zip_builder.h"
#include "update/result_log.h"

namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const wchar_t kSigner[] = L"Tessara test signer";  // the test certificate's common name
const wchar_t kMismatch[] = L"the signature does not match the file";

class SignedPatchTest : public PatchFixture {
 protected:
  void SetUp() override {
    PatchFixture::SetUp();
    ASSERT_EQ(signer_.problem(), "");
    for (int i = 0; i < 20000; ++i) text_ += "line " + std::to_string(i) + "\r\n";
    AddPayload(L"QX-Folder\\big.txt", text_);
    AddPayload(L"QX-Folder\\conf\\core.xml", kXml);
    Pack();
    unsigned_ = FileBytes(patch_);
    std::string output;
    ASSERT_TRUE(signer_.Sign(patch_, &output)) << output;
    PointAppPathsAt(install_);
  }

  // The run stopped at the signature: code 6 with the mismatch and Windows'
  // error in ErrorDetail, the description never written out or read, and
  // nothing installed or left behind.
  void ExpectStoppedAtTheSignature(const ProgramResult& run, const std::string& what) {
    EXPECT_FALSE(run.crashed()) << what;
    EXPECT_EQ(run.exitCode, 6u) << what;
    EXPECT_EQ(Record(L"ErrorWord"), kFailureWord) << what;
    EXPECT_EQ(Record(L"ErrorCode"), L"6") << what;
    EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(kMismatch)) << what;
    EXPECT_EQ(Record(L"ErrorFile"), L"NONE") << what;
    EXPECT_THAT(run.traces, Not(Contains(StartsWith(L"Vesk : InstallFile")))) << what;
    EXPECT_FALSE(Exists(install_ + L"\\big.txt")) << what;
    EXPECT_FALSE(Exists(install_ + L"\\conf\\core.xml")) << what;
    EXPECT_THAT(TemplateLeftovers(), IsEmpty()) << what;
  }

  static constexpr const char* kXml = "<config><item>1</item></config>\r\n";
  static constexpr const char* kSwappedXml = "<config><item>9</item></config>\r\n";
  TestSigner signer_;
  std::string text_;      // big.txt, compressed in the archive
  std::string unsigned_;  // the patch program before signing
};

// Windows' own verdict on the test certificate differs: Wine trusts a
// self-signed certificate (WinVerifyTrust gives 0), Windows does not
// (CERT_E_UNTRUSTEDROOT, and the trace line then adds that its chain is not
// trusted). Either way the run goes on: only the first part of the line is
// the same on both.
TEST_F(SignedPatchTest, SignedPatchVerifiesAndInstallsTheProduct) {
  std::string output;
  EXPECT_TRUE(signer_.Verify(patch_, &output)) << output;
  const ProgramResult run = RunPatch();

  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record(L"ErrorWord"), L"Updated successfully.");
  EXPECT_EQ(Record(L"ErrorCode"), L"0");
  EXPECT_EQ(FileBytes(install_ + L"\\conf\\core.xml"), kXml);
  EXPECT_TRUE(FileBytes(install_ + L"\\big.txt") == text_) << "big.txt";
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
  ASSERT_FALSE(run.traces.empty());
  EXPECT_THAT(run.traces.front(),
              StartsWith(L"Vesk : signed by " + std::wstring(kSigner) + L", the signature matches the file"));
  EXPECT_THAT(run.traces, Contains(L"Vesk : ExportDataToExe 2, dwRtn = 0"));
}

// An unsigned patch checks nothing and says so.
TEST_F(SignedPatchTest, UnsignedPatchRunsAsBefore) {
  WriteBytes(patch_, unsigned_);
  const ProgramResult run = RunPatch();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record(L"ErrorCode"), L"0");
  EXPECT_TRUE(FileBytes(install_ + L"\\big.txt") == text_) << "big.txt";
  ASSERT_FALSE(run.traces.empty());
  EXPECT_EQ(run.traces.front(), L"Vesk : not signed");
}

// What the signature covers is the payload inside the program: when it cannot
// be copied out, an archive beside the program (which anyone may put there)
// never stands in. A failed update with the export's error; nothing
// installed.
TEST_F(SignedPatchTest, SignedPatchNeverInstallsAnArchiveBesideIt) {
  WriteBytes(dist_ + L"\\AP1.zip", AppendedArchive(unsigned_));
  ProgramResult run;
  {
    const UniqueFile held = HoldPayloadCopy();
    ASSERT_TRUE(held.valid());
    run = RunPatch();
  }
  RemoveTree(PayloadCopyPath());
  EXPECT_EQ(run.exitCode, 6u);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorFile"), PayloadCopyPath());
  EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(L"32: "));
  EXPECT_THAT(run.traces, Contains(L"Vesk : a signed patch installs only its own payload"));
  EXPECT_FALSE(Exists(install_ + L"\\big.txt"));
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());

  // The same archive beside the unsigned program serves, as it always has.
  WriteBytes(patch_, unsigned_);
  {
    const UniqueFile held = HoldPayloadCopy();
    ASSERT_TRUE(held.valid());
    run = RunPatch();
  }
  RemoveTree(PayloadCopyPath());
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(FileBytes(install_ + L"\\big.txt") == text_) << "big.txt";
}

// The attacker's swap: stored entries, one entry's bytes replaced by others
// of the same length and its CRC-32 mended in the local header and in the
// central directory. Every check of the archive holds: unsigned, the swapped
// bytes are installed. Signed, the signature no longer matches, and the run
// stops before it reads anything of the payload.
TEST_F(SignedPatchTest, StoredEntrySwappedAfterSigningInstallsNothing) {
  const std::string stored = WithArchiveOf(
      unsigned_, {{"AP1/QX-Folder/big.txt", text_, /*method=*/0}, {"AP1/QX-Folder/conf/core.xml", kXml, 0}});

  // Without a signature nothing can tell the swap: the control.
  std::string swapped = stored;
  ASSERT_TRUE(SwapStoredEntry(&swapped, "AP1/QX-Folder/conf/core.xml", kXml, kSwappedXml));
  WriteBytes(patch_, swapped);
  const ProgramResult control = RunPatch();
  EXPECT_EQ(control.exitCode, 0u);
  EXPECT_EQ(FileBytes(install_ + L"\\conf\\core.xml"), kSwappedXml) << "the swap passes every check of the archive";
  ::DeleteFileW((install_ + L"\\conf\\core.xml").c_str());
  ::DeleteFileW((install_ + L"\\big.txt").c_str());

  WriteBytes(patch_, stored);
  std::string output;
  ASSERT_TRUE(signer_.Sign(patch_, &output)) << output;
  swapped = FileBytes(patch_);
  ASSERT_TRUE(SwapStoredEntry(&swapped, "AP1/QX-Folder/conf/core.xml", kXml, kSwappedXml));
  WriteBytes(patch_, swapped);
  EXPECT_FALSE(signer_.Verify(patch_, &output)) << output;

  const ProgramResult run = RunPatch();
  ExpectStoppedAtTheSignature(run, "stored entry swapped");
  EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(std::wstring(kMismatch) + L": 0x80096010"));  // TRUST_E_BAD_DIGEST
  ASSERT_FALSE(run.traces.empty());
  EXPECT_EQ(run.traces.front(), L"Vesk : signed by " + std::wstring(kSigner) + L", " + kMismatch + L" (0x80096010)");
}

// Windows would refuse to start an elevated program whose signature no
// longer matches only where its policy says so; the program itself stops.
TEST_F(SignedPatchTest, PayloadByteChangedAfterSigningIsAFailedUpdate) {
  std::string program = FileBytes(patch_);
  const size_t offset = ArchiveOffset(unsigned_);
  program[offset + (unsigned_.size() - 16 - offset) / 3] ^= 0x55;  // inside the compressed data
  WriteBytes(patch_, program);
  std::string output;
  EXPECT_FALSE(signer_.Verify(patch_, &output)) << output;

  ExpectStoppedAtTheSignature(RunPatch(), "payload byte changed");
  EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(std::wstring(kMismatch) + L": 0x80096010"));
}

// A certificate table that holds no signature in the form Windows checks
// (its header's length or type wrong) is not handed to Windows at all:
// Wine's parser crashes on an X.509 entry. One in that form whose signature
// Windows cannot read (its bytes cleared: CRYPT_E_ASN1_BADTAG under Wine)
// stops the run with Windows' error.
TEST_F(SignedPatchTest, DamagedCertificateTableIsAFailedUpdate) {
  const std::string signed_ = FileBytes(patch_);
  const SecurityEntry entry = SecurityEntryOf(signed_);
  ASSERT_EQ(entry.tableStart, unsigned_.size());
  const std::wstring notASignature = std::wstring(kMismatch) + L": its certificate table does not begin with a signature";
  const struct {
    const char* what;
    size_t at;          // from the table's start
    std::string bytes;  // written there
    std::wstring detail;
  } cases[] = {
      {"length longer than the table", 0, std::string("\xFF\xFF\x00\x00", 4), notASignature},
      {"an X.509 certificate, not a signature", 6, std::string("\x01\x00", 2), notASignature},
      {"signature bytes cleared", 8, std::string(entry.tableSize - 8, '\0'), std::wstring(kMismatch) + L": 0x"},
  };
  for (const auto& c : cases) {
    std::string damaged = signed_;
    damaged.replace(entry.tableStart + c.at, c.bytes.size(), c.bytes);
    WriteBytes(patch_, damaged);
    const ProgramResult run = RunPatch();
    ExpectStoppedAtTheSignature(run, c.what);
    EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(c.detail)) << c.what;
  }
}

// Another process holds the patch program open for deletion, sharing it:
// the program starts, but its own file cannot be opened for the check.
// Started with a Security entry, it cannot tell that it is what was signed,
// and stops (an unsigned one would go on, and fail at the export).
TEST_F(SignedPatchTest, SignedPatchWhoseFileCannotBeCheckedIsAFailedUpdate) {
  ProgramResult run;
  {
    UniqueFile held(::CreateFileW(patch_.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());
    run = RunPatch();
  }
  ASSERT_TRUE(run.started);
  ExpectStoppedAtTheSignature(run, "file held");
  EXPECT_EQ(Record(L"ErrorDetail"), std::wstring(kMismatch) + L": " + ErrorDetailText(ERROR_SHARING_VIOLATION));
}

// A Security entry that names no certificate table at the end of the file
// points the run's reading of its own file at bytes no signature bounds: it
// is not handed to Windows, and the run stops as for a signature that does
// not match.
TEST_F(SignedPatchTest, DamagedSecurityEntryIsAFailedUpdate) {
  const std::string signed_ = FileBytes(patch_);
  const SecurityEntry good = SecurityEntryOf(signed_);
  ASSERT_EQ(good.tableStart, unsigned_.size());
  const uint32_t size = static_cast<uint32_t>(signed_.size());
  const struct {
    const char* what;
    uint32_t start, length;
  } cases[] = {
      {"points outside the file", size + 8, good.tableSize},
      {"overlaps the image", 0x200, size - 0x200},
      {"does not end at the end of the file", good.tableStart, good.tableSize - 8},
  };
  for (const auto& c : cases) {
    std::string damaged = signed_;
    SetSecurityEntry(&damaged, c.start, c.length);
    WriteBytes(patch_, damaged);
    const ProgramResult run = RunPatch();
    ExpectStoppedAtTheSignature(run, c.what);
    EXPECT_EQ(Record(L"ErrorDetail"),
              std::wstring(kMismatch) + L": its Security entry names no certificate table at the end of the file")
        << c.what;
  }
}

}  // namespace

// Signed patch programs under Wine: packed, then signed with a throw-away
// certificate as a patch author would sign them, and run silently against a
// real install folder. A signature changes nothing about the run; a payload
// byte changed after signing, or a damaged Security entry, ends as a failed
// update with nothing installed and nothing left behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/container/signed_container.h"
#include "tests/e2e/patch_fixture.h"
#include "tests/support/files.h"
#include "tests/support/patch_bytes.h"
#include "tests/support/test_signer.h"

namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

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
  void ExpectFailedUpdateWithNothingInstalled(const ProgramResult& run, const std::string& what) {
    EXPECT_FALSE(run.crashed()) << what;
    EXPECT_EQ(run.exitCode, 6u) << what;
    EXPECT_EQ(Record(L"ErrorWord"), kFailureWord) << what;
    EXPECT_EQ(Record(L"ErrorCode"), L"6") << what;
    EXPECT_FALSE(Exists(install_ + L"\\big.txt")) << what;
    EXPECT_FALSE(Exists(install_ + L"\\conf\\core.xml")) << what;
    EXPECT_THAT(TemplateLeftovers(), IsEmpty()) << what;
  }

  static constexpr const char* kXml = "<config><item>1</item></config>\r\n";
  TestSigner signer_;
  std::string text_;      // big.txt, compressed in the archive
  std::string unsigned_;  // the patch program before signing
};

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
  EXPECT_THAT(run.traces, Contains(L"Vesk : ExportDataToExe 2, dwRtn = 0"));
}

// Windows would refuse to start a program whose signature no longer matches;
// the program itself finds the change when the archive's checks fail.
TEST_F(SignedPatchTest, PayloadByteChangedAfterSigningIsAFailedUpdate) {
  std::string program = FileBytes(patch_);
  const size_t offset = ArchiveOffset(unsigned_);
  program[offset + (unsigned_.size() - 16 - offset) / 3] ^= 0x55;  // inside the compressed data
  WriteBytes(patch_, program);
  std::string output;
  EXPECT_FALSE(signer_.Verify(patch_, &output)) << output;

  ExpectFailedUpdateWithNothingInstalled(RunPatch(), "payload byte changed");
}

// A Security entry that names no certificate table at the file's end reads
// as no signature: the trailer is looked for in the last 16 bytes, finds
// certificate bytes there, and the run fails like that of any damaged file.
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
    ExpectFailedUpdateWithNothingInstalled(RunPatch(), c.what);
  }
}

}  // namespace

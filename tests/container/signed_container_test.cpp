// Signed patch programs at the container level, signed for real with a
// throw-away certificate: the signature needs no padding, the archive and the
// inspection are found before the certificate table, and a damaged Security
// entry reads as no signature at all.

#include <gtest/gtest.h>

#include "container/payload_export.h"
#include "tests/container/container_fixture.h"
#include "tests/container/signed_container.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_signer.h"
#include "tests/support/test_zip_builder.h"

namespace {

// Payload files of every length modulo 8 give patch programs whose length is
// a multiple of 8, and their archives still read as before.
TEST(SignedContainerTest, PackedProgramsLeaveNoRoomForSigningPadding) {
  for (size_t extra = 0; extra < 8; ++extra) {
    TempDir dir;
    WriteBytes(dir / L"payload\\QX-Folder\\f.bin", PseudoRandomBytes(1000 + extra, 5));
    ASSERT_TRUE(PackContainer(dir / L"payload", dir / L"Patch.exe")) << extra;
    const std::string container = ReadBytes(dir / L"Patch.exe");
    EXPECT_EQ(container.size() % 8, 0u) << extra;
    EXPECT_EQ(SecurityEntryOf(container).tableStart, 0u) << extra;
    const std::string archive = AppendedArchive(container);
    ASSERT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done) << extra;
    EXPECT_TRUE(ReadBytes(dir / L"AP1.zip") == archive) << extra;
    std::string output;
    EXPECT_EQ(RunPack(L"--inspect " + Quoted(dir / L"Patch.exe"), &output), 0) << output;
    EXPECT_NE(output.find("signed: no\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" AP1/QX-Folder/f.bin\n"), std::string::npos) << output;
  }
}

// A packed patch program, signed for real; the test keeps its unsigned
// bytes and its archive.
class SignedContainerPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(signer.problem(), "");
    WriteBytes(dir / L"payload\\QX-Folder\\f.bin", PseudoRandomBytes(30000, 9));
    ASSERT_TRUE(PackContainer(dir / L"payload", dir / L"Patch.exe"));
    unsigned_ = ReadBytes(dir / L"Patch.exe");
    archive = AppendedArchive(unsigned_);
    ASSERT_TRUE(signer.Sign(dir / L"Patch.exe", &output)) << output;
  }

  TestSigner signer;
  TempDir dir;
  std::string unsigned_;
  std::string archive;
  std::string output;
};

TEST_F(SignedContainerPatchTest, SignedProgramKeepsItsArchiveAndSaysWhereTheTableStarts) {
  EXPECT_TRUE(signer.Verify(dir / L"Patch.exe", &output)) << output;

  const std::string signed_ = ReadBytes(dir / L"Patch.exe");
  const SecurityEntry entry = SecurityEntryOf(signed_);
  EXPECT_EQ(entry.tableStart, unsigned_.size()) << "signing added padding before the table";
  EXPECT_EQ(uint64_t{entry.tableStart} + entry.tableSize, signed_.size());
  ASSERT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done);
  EXPECT_TRUE(ReadBytes(dir / L"AP1.zip") == archive);

  ASSERT_EQ(RunPack(L"--inspect " + Quoted(dir / L"Patch.exe"), &output), 0) << output;
  EXPECT_NE(output.find("signed: yes, certificate table at " + std::to_string(entry.tableStart) + ", " +
                        std::to_string(entry.tableSize) + " bytes\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("archive offset: " + std::to_string(unsigned_.size() - 16 - archive.size()) + "\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("archive size: " + std::to_string(archive.size()) + "\n"), std::string::npos) << output;
}

// A Security entry that points outside the file, overlaps the image or does
// not end at the end of the file names no signature: the last 16 bytes are
// the trailer, as in any unsigned file, and nothing reads out of range.
TEST_F(SignedContainerPatchTest, DamagedSecurityEntryReadsAsNoSignature) {
  const std::string signed_ = ReadBytes(dir / L"Patch.exe");
  const SecurityEntry good = SecurityEntryOf(signed_);
  ASSERT_NE(good.tableStart, 0u);
  const uint32_t size = static_cast<uint32_t>(signed_.size());
  const struct {
    const char* what;
    uint32_t start, length;
  } cases[] = {
      {"starts past the end of the file", size + 8, good.tableSize},
      {"ends past the end of the file", good.tableStart, good.tableSize + 8},
      {"wraps past 4 GiB to the end of the file", 0xFFFFFFF8u, size + 8},
      {"overlaps the image's headers", 0x200, size - 0x200},
      {"starts at the file's first byte", 0, size},
      {"ends before the end of the file", good.tableStart, good.tableSize - 8},
  };
  for (const auto& c : cases) {
    std::string damaged = signed_;
    SetSecurityEntry(&damaged, c.start, c.length);
    WriteBytes(dir / L"Damaged.exe", damaged);
    ASSERT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Damaged.exe").done) << c.what;
    const std::string exported = ReadBytes(dir / L"AP1.zip");
    // AppendedArchive reads the last 16 bytes as the trailer, as for an
    // unsigned file; here they are certificate bytes.
    EXPECT_TRUE(exported == AppendedArchive(damaged)) << c.what;
    EXPECT_FALSE(exported == archive) << c.what;

    const int status = RunPack(L"--inspect " + Quoted(dir / L"Damaged.exe"), &output);
    EXPECT_TRUE(status == 0 || status == 1) << c.what << ": " << output;
    EXPECT_NE(output.find("signed: no (the Security entry names " + std::to_string(c.length) + " bytes at " +
                          std::to_string(c.start) + ", not a certificate table at the end of the file)\n"),
              std::string::npos)
        << c.what << ": " << output;
  }
}

}  // namespace

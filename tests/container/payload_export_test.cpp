// Payload export from patch programs made by the pack tool: the archive file
// equals the appended archive whatever the chunk boundaries, trailers read as
// the program reads them, and the failures that end an export.

#include "container/payload_export.h"

#include <windows.h>

#include <array>

#include <gtest/gtest.h>

#include "common/unique_handle.h"
#include "container/payload_trailer.h"
#include "container/zip_extract.h"
#include "tests/container/container_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_signer.h"
#include "tests/support/test_zip_builder.h"

namespace {

constexpr size_t kChunk = kExportChunkSize;

// A patch program laid out as the pack tool lays it (the program, the
// archive, the trailer), made here rather than packed, so that the archive is
// exactly as large as a case needs without a pack run (a Wine program start)
// or two for each try.
std::string WriteLaidOutContainer(const std::wstring& path, const std::string& stub, const std::string& archive) {
  const std::array<unsigned char, kTrailerSize> trailer = FormatPayloadTrailer(stub.size());
  const std::string container = stub + archive + std::string(trailer.begin(), trailer.end());
  WriteBytes(path, container);
  return container;
}

std::string StoredArchive(std::string data) {
  return BuildTestZip({{"AP1/QX-Folder/filler.bin", std::move(data), /*method=*/0}});
}

// One whose bytes read from the archive offset on (archive plus trailer)
// leave a last chunk of `lastChunk` bytes (0: the last chunk is full). The
// whole file is a multiple of 8 bytes long, as a packed one is, so that
// signing appends its table with no padding.
std::string ContainerWithLastChunk(const TempDir& dir, size_t lastChunk) {
  std::string stub = ReadBytes(BuiltTessaraExe());
  if (stub.empty()) return {};
  stub.append((8 - (stub.size() + lastChunk) % 8) % 8, '\0');
  const size_t read = kChunk + (lastChunk == 0 ? kChunk : lastChunk);
  const size_t records = StoredArchive({}).size();
  return WriteLaidOutContainer(dir / L"Patch.exe", stub,
                               StoredArchive(PseudoRandomBytes(read - kTrailerSize - records, 7)));
}

// The archive file equals the appended archive whatever the last chunk: the
// trailer lies wholly in the last chunk, straddles the last two, or fills
// the last one exactly. Signed, the file goes on past the trailer with the
// certificate table: the chunks that reach into it pass none of its bytes,
// nor the trailer's.
TEST(PayloadExportTest, ArchiveFileEqualsTheAppendedArchiveWhateverTheLastChunk) {
  TestSigner signer;
  const struct {
    size_t lastChunk;
    bool sign;
  } cases[] = {
      {0, false},          {1, false},  {9, false},  {15, false},   {16, false},
      {17, false},         {4321, false}, {kChunk - 1, false},
      {0, true},           {15, true},  {16, true},  {17, true},    {9990, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("last chunk " + std::to_string(c.lastChunk) + (c.sign ? ", signed" : ""));
    TempDir dir;
    const std::string container = ContainerWithLastChunk(dir, c.lastChunk);
    ASSERT_FALSE(container.empty());
    const std::string archive = AppendedArchive(container);
    ASSERT_EQ((archive.size() + 16) % kChunk, c.lastChunk);
    ASSERT_GT(archive.size() + 16, kChunk);  // more than one chunk is read
    ASSERT_EQ(container.size() % 8, 0u);
    if (c.sign) {
      ASSERT_EQ(signer.problem(), "");
      std::string output;
      ASSERT_TRUE(signer.Sign(dir / L"Patch.exe", &output)) << output;
      ASSERT_GT(ReadBytes(dir / L"Patch.exe").size(), container.size());
    }
    EXPECT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done);
    EXPECT_TRUE(ReadBytes(dir / L"AP1.zip") == archive);
  }
}

TEST(PayloadExportTest, ExportedArchiveUnpacksToThePatchFolder) {
  TempDir dir;
  const std::string dll = PseudoRandomBytes(150000, 3) + std::string(100000, 'x');
  WriteBytes(dir / L"payload\\QX-Folder\\bin\\a.dll", dll);
  WriteBytes(dir / L"payload\\QX-Folder\\readme.ini", "[v]\r\nx=1\r\n");
  WriteBytes(dir / L"payload\\For Windows\\w.txt", "w");
  WriteBytes(dir / L"payload\\PosRunExe\\0\\run.exe", "MZ");
  MakeFolders(dir / L"payload\\QX-Folder\\empty");
  ASSERT_TRUE(PackContainer(dir / L"payload", dir / L"Patch.exe"));
  ASSERT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done);
  EXPECT_TRUE(ExtractZipFile(dir / L"AP1.zip", dir / L"out").done);
  EXPECT_TRUE(ReadBytes(dir / L"out\\AP1\\QX-Folder\\bin\\a.dll") == dll);
  EXPECT_EQ(ReadBytes(dir / L"out\\AP1\\QX-Folder\\readme.ini"), "[v]\r\nx=1\r\n");
  EXPECT_EQ(ReadBytes(dir / L"out\\AP1\\For Windows\\w.txt"), "w");
  EXPECT_EQ(ReadBytes(dir / L"out\\AP1\\PosRunExe\\0\\run.exe"), "MZ");
  EXPECT_TRUE(IsFolder(dir / L"out\\AP1\\QX-Folder\\empty"));
}

enum class Expect { kArchive, kAllButTrailer, kEmpty };

TEST(PayloadExportTest, TrailersReadAsTheProgramReadsThem) {
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\f.txt", std::string(30000, 'f'));
  ASSERT_TRUE(PackContainer(dir / L"payload", dir / L"Patch.exe"));
  const std::string container = ReadBytes(dir / L"Patch.exe");
  const std::string archive = AppendedArchive(container);
  const std::string offset = std::to_string(container.size() - 16 - archive.size());
  const std::string body = container.substr(0, container.size() - 16);
  const std::string inTrailer = std::to_string(container.size() - 10);
  const struct {
    const char* name;
    std::string trailer;
    Expect expect;
  } cases[] = {
      {"padded with blanks", std::string(15 - offset.size(), ' ') + offset + '\0', Expect::kArchive},
      {"fewer digits, early NUL", offset + '\0' + std::string(15 - offset.size(), '7'), Expect::kArchive},
      {"16 digits, no NUL", std::string(16 - offset.size(), '0') + offset, Expect::kArchive},
      {"plus sign and white space", " \t+" + std::string(12 - offset.size(), '0') + offset + '\0', Expect::kArchive},
      {"all zeros", std::string(15, '0') + '\0', Expect::kAllButTrailer},
      {"not a number", "not a number!!!!", Expect::kAllButTrailer},
      {"negative", std::string("-00000000000100") + '\0', Expect::kEmpty},
      {"beyond the end", std::string("999999999999999") + '\0', Expect::kEmpty},
      {"inside the trailer", std::string(15 - inTrailer.size(), '0') + inTrailer + '\0', Expect::kEmpty},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.trailer.size(), 16u) << c.name;
    WriteBytes(dir / L"Patch.exe", body + c.trailer);
    EXPECT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done) << c.name;
    const std::string expected = c.expect == Expect::kArchive ? archive : c.expect == Expect::kAllButTrailer ? body : "";
    EXPECT_TRUE(ReadBytes(dir / L"AP1.zip") == expected) << c.name;
    EXPECT_TRUE(Exists(dir / L"AP1.zip")) << c.name;
  }
}

TEST(PayloadExportTest, ExistingArchiveFileIsReplacedNotAppendedTo) {
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\f.txt", "payload");
  ASSERT_TRUE(PackContainer(dir / L"payload", dir / L"Patch.exe"));
  WriteBytes(dir / L"AP1.zip", std::string(50000, 'o'));
  EXPECT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done);
  EXPECT_EQ(ReadBytes(dir / L"AP1.zip"), AppendedArchive(ReadBytes(dir / L"Patch.exe")));
}

TEST(PayloadExportTest, FailuresReturnTheFirstErrorAndWriteNothing) {
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\f.txt", "payload");
  ASSERT_TRUE(PackContainer(dir / L"payload", dir / L"Patch.exe"));

  // Each failure names the file it happened on.
  const PhaseResult noFolder = ExportDataToExe(dir / L"missing\\AP1.zip", dir / L"Patch.exe");
  EXPECT_EQ(noFolder.error, 3u);
  EXPECT_EQ(noFolder.where, dir / L"missing\\AP1.zip");
  EXPECT_FALSE(Exists(dir / L"missing"));
  const PhaseResult noSource = ExportDataToExe(dir / L"AP1.zip", dir / L"absent.exe");
  EXPECT_EQ(noSource.error, 2u);
  EXPECT_EQ(noSource.where, dir / L"absent.exe");
  EXPECT_FALSE(Exists(dir / L"AP1.zip"));

  // Another holder of the program file shuts the export out; an archive file
  // from before stays as it was.
  WriteBytes(dir / L"AP1.zip", "old");
  UniqueFile holder(::CreateFileW((dir / L"Patch.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder.valid());
  const PhaseResult shutOut = ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe");
  EXPECT_EQ(shutOut.error, 32u);
  EXPECT_EQ(shutOut.where, dir / L"Patch.exe");
  EXPECT_EQ(ReadBytes(dir / L"AP1.zip"), "old");
  holder.reset();

  // Both files are closed again after every export, failed ones included.
  EXPECT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done);
  UniqueFile exclusive(::CreateFileW((dir / L"Patch.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(exclusive.valid());
  EXPECT_TRUE(::DeleteFileW((dir / L"AP1.zip").c_str()));
}

struct ExportJob {
  std::wstring target, source;
  uint32_t result = 99;
};

DWORD WINAPI RunExport(void* p) {
  auto* job = static_cast<ExportJob*>(p);
  job->result = ExportDataToExe(job->target, job->source).error;
  return 0;
}

TEST(PayloadExportTest, BothFilesAreHeldExclusivelyWhileTheExportRuns) {
  TempDir dir;
  // Large, so that the export lasts long enough to be looked at.
  WriteLaidOutContainer(dir / L"Patch.exe", ReadBytes(BuiltTessaraExe()), StoredArchive(std::string(60 << 20, 'b')));
  ExportJob job{dir / L"AP1.zip", dir / L"Patch.exe"};
  UniqueFile thread(::CreateThread(nullptr, 0, RunExport, &job, 0, nullptr));
  ASSERT_TRUE(thread.valid());
  bool sawTargetHeld = false, sawSourceHeld = false;
  // The target is probed first: the export opens the program file before it
  // creates the target, so a probe can never shut the export out.
  auto heldElsewhere = [](const std::wstring& path) {
    UniqueFile probe(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION;
  };
  while (::WaitForSingleObject(thread.get(), 0) == WAIT_TIMEOUT && !(sawTargetHeld && sawSourceHeld)) {
    if (heldElsewhere(job.target)) {
      sawTargetHeld = true;
      sawSourceHeld = sawSourceHeld || heldElsewhere(job.source);
    }
  }
  ::WaitForSingleObject(thread.get(), INFINITE);
  EXPECT_TRUE(sawTargetHeld);
  EXPECT_TRUE(sawSourceHeld);
  EXPECT_EQ(job.result, 0u);
  EXPECT_EQ(ReadBytes(job.target).size(), AppendedArchive(ReadBytes(job.source)).size());
}

}  // namespace

// The pack tool run as patch makers run it: descriptions replaced before the
// archive is appended, the inspection, and the inputs it refuses.

#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "container/byte_stream.h"
#include "container/decoded_methods.h"
#include "container/delta_format.h"
#include "container/little_endian.h"
#include "container/payload_export.h"
#include "container/zip_reader.h"
#include "container/zip_records.h"
#include "resources/resource.h"
#include "tests/container/container_fixture.h"
#include "tests/container/signed_container.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/string_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_signer.h"
#include "tests/support/test_zip_builder.h"

namespace {

const char kNeutral[] = "[Info]\r\nCaption=Neutral test patch\r\nZipName=AP1\r\n";
const char k1028[] = "[Info]\r\nCaption=1028 test patch\r\nZipName=AP1\r\nIsCheckVer=0\r\n";

TEST(PackToolTest, ReplacesDescriptionsThenAppendsTheArchive) {
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\f.txt", "file");
  WriteBytes(dir / L"neutral.ini", kNeutral);
  WriteBytes(dir / L"1028.ini", k1028);
  std::string output;
  ASSERT_EQ(RunPack(L"--stub " + Quoted(BuiltTessaraExe()) + L" --payload " + Quoted(dir / L"payload") +
                        L" --zip-name AP1 --description-neutral " + Quoted(dir / L"neutral.ini") +
                        L" --description-1028 " + Quoted(dir / L"1028.ini") + L" --out " + Quoted(dir / L"Patch.exe"),
                    &output),
            0)
      << output;
  EXPECT_EQ(DescriptionVariant(dir / L"Patch.exe", 0), kNeutral);
  EXPECT_EQ(DescriptionVariant(dir / L"Patch.exe", 1028), k1028);
  // The built program is left as it was.
  EXPECT_NE(DescriptionVariant(BuiltTessaraExe(), 0), kNeutral);

  const std::string container = ReadBytes(dir / L"Patch.exe");
  const std::string archive = AppendedArchive(container);
  ASSERT_FALSE(archive.empty());
  EXPECT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done);
  EXPECT_TRUE(ReadBytes(dir / L"AP1.zip") == archive);

  ASSERT_EQ(RunPack(L"--inspect " + Quoted(dir / L"Patch.exe"), &output), 0) << output;
  const std::string offset = std::to_string(container.size() - 16 - archive.size());
  EXPECT_NE(output.find("archive offset: " + offset + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("signed: no\n"), std::string::npos) << output;
  EXPECT_NE(output.find("entries: 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find(" AP1/QX-Folder/f.txt\n"), std::string::npos) << output;
  EXPECT_NE(output.find(kNeutral), std::string::npos) << output;
  EXPECT_NE(output.find(k1028), std::string::npos) << output;
}

// The entries of a patch program's archive, in its order, each file's with
// its bytes when `withData` (files of hundreds of MiB are not worth reading).
struct PackedEntry {
  ZipEntry entry;
  ZipDataResult read = ZipDataResult::kOk;
  std::string bytes;
};

std::vector<PackedEntry> PackedEntries(const std::wstring& patch, bool withData) {
  const std::string archive = AppendedArchive(ReadBytes(patch));
  MemorySource source(archive.data(), archive.size());
  ZipReader reader(source);
  std::vector<PackedEntry> entries;
  if (!reader.Open()) {
    ADD_FAILURE() << "the patch program carries no readable archive";
    return entries;
  }
  ZipEntry e;
  while (reader.NextEntry(&e)) {
    PackedEntry packed;
    packed.entry = e;
    if (withData && !e.IsFolder()) {
      StringSink sink;
      packed.read = reader.ReadEntryData(e, sink);
      packed.bytes = sink.bytes;
    }
    entries.push_back(packed);
  }
  return entries;
}

// --method zstd makes every file a Zstandard entry that the reader takes back
// byte for byte, but for a file that it makes no smaller, which is stored;
// --inspect names the method of each entry.
TEST(PackToolTest, MethodZstdWritesZstandardEntries) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 30000; ++i) text += std::to_string(i) + "\r\n";
  WriteBytes(dir / L"payload\\QX-Folder\\numbers.txt", text);
  WriteBytes(dir / L"payload\\QX-Folder\\one.txt", "1");
  std::string output;
  ASSERT_EQ(RunPack(L"--stub " + Quoted(BuiltTessaraExe()) + L" --payload " + Quoted(dir / L"payload") +
                        L" --zip-name AP1 --method zstd --level 3 --out " + Quoted(dir / L"Patch.exe"),
                    &output),
            0)
      << output;
  ASSERT_EQ(RunPack(L"--inspect " + Quoted(dir / L"Patch.exe"), &output), 0) << output;
  EXPECT_NE(output.find("  stored 1 1 "), std::string::npos) << output;
  EXPECT_NE(output.find("  zstd "), std::string::npos) << output;
  EXPECT_EQ(output.find("  deflate "), std::string::npos) << output;

  const std::vector<PackedEntry> entries = PackedEntries(dir / L"Patch.exe", true);
  for (const PackedEntry& p : entries) {
    SCOPED_TRACE(p.entry.name);
    EXPECT_EQ(p.entry.method, p.entry.name == "AP1/QX-Folder/one.txt" ? kMethodStored : kMethodZstd);
    EXPECT_EQ(p.read, ZipDataResult::kOk);
    EXPECT_TRUE(p.bytes == (p.entry.name == "AP1/QX-Folder/one.txt" ? std::string("1") : text)) << p.bytes.size();
  }
  EXPECT_EQ(entries.size(), 2u);
}

constexpr LANGID kNeutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
const wchar_t* const kRcData = MAKEINTRESOURCEW(10);  // RT_RCDATA

// The bytes of the program's statement of the methods it unpacks; empty when
// it has none.
std::string MethodStatement(const std::wstring& program) {
  UniqueModule module(::LoadLibraryExW(program.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  const HRSRC found =
      module ? ::FindResourceExW(module.get(), kRcData, MAKEINTRESOURCEW(IDR_DECODED_METHODS), kNeutralLanguage)
             : nullptr;
  const HGLOBAL loaded = found ? ::LoadResource(module.get(), found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
  return bytes ? std::string(bytes, ::SizeofResource(module.get(), found)) : std::string();
}

// The program states the list that its unpacking follows, word for word,
// where the pack tool reads it.
TEST(PackToolTest, BuiltProgramStatesTheMethodsItsUnpackingTakes) {
  std::string expected;
  for (const uint16_t m : kDecodedMethods) {
    expected += static_cast<char>(m & 0xFF);
    expected += static_cast<char>(m >> 8);
  }
  EXPECT_TRUE(MethodStatement(BuiltTessaraExe()) == expected) << MethodStatement(BuiltTessaraExe()).size();
}

// Where in `program` the resource directory entry of `id` below the type
// `type` lies; 0 when the program has no such entry.
size_t ResourceIdEntry(const std::string& program, uint16_t type, uint16_t id) {
  const auto* p = reinterpret_cast<const unsigned char*>(program.data());
  const auto fits = [&](size_t at, size_t n) { return at <= program.size() && n <= program.size() - at; };
  if (!fits(0x3C, 4)) return 0;
  const size_t pe = Get32(p + 0x3C);
  if (!fits(pe, 24) || Get32(p + pe) != 0x4550) return 0;  // "PE\0\0"
  const size_t optional = pe + 24;
  const size_t sections = optional + Get16(p + pe + 20);
  if (!fits(optional, 2)) return 0;
  const size_t directories = optional + (Get16(p + optional) == 0x20B ? 112 : 96);
  if (!fits(directories + 2 * 8, 8)) return 0;
  const uint32_t rva = Get32(p + directories + 2 * 8);  // the resource table
  size_t root = 0;
  for (size_t i = 0, n = Get16(p + pe + 6); i < n && fits(sections + 40 * i, 40); ++i) {
    const unsigned char* section = p + sections + 40 * i;
    const uint32_t start = Get32(section + 12), size = Get32(section + 16);
    if (rva >= start && rva - start < size) root = Get32(section + 20) + (rva - start);
  }
  // Each directory: a 16-byte header with the counts of named and numbered
  // entries, then 8 bytes per entry (id; offset of its subdirectory).
  const auto find = [&](size_t directory, uint16_t wanted) -> size_t {
    if (root == 0 || !fits(directory, 16)) return 0;
    const size_t n = size_t{Get16(p + directory + 12)} + Get16(p + directory + 14);
    for (size_t at = directory + 16; at < directory + 16 + 8 * n && fits(at, 8); at += 8) {
      if (Get32(p + at) == wanted) return at;
    }
    return 0;
  };
  const size_t typeEntry = find(root, type);
  if (typeEntry == 0) return 0;
  return find(root + (Get32(p + typeEntry + 4) & 0x7FFFFFFF), id);
}

// A stub as programs built before the statement are: this build's program
// with the statement's id changed, so that it states nothing (Wine's resource
// update leaves a resource in place that it was told to delete).
void WriteStubWithoutStatement(const std::wstring& path) {
  std::string program = ReadBytes(BuiltTessaraExe());
  const size_t entry = ResourceIdEntry(program, 10, IDR_DECODED_METHODS);  // RT_RCDATA
  ASSERT_NE(entry, 0u);
  Put32(reinterpret_cast<unsigned char*>(&program[entry]), 0x7FFF);
  WriteBytes(path, program);
  ASSERT_EQ(MethodStatement(path), "");
  ASSERT_NE(DescriptionVariant(path, 0), "") << "the rest of the program's resources stay";
}

// Without --method the patch is Zstandard when the stub states that it
// unpacks it, else deflated with a note; what an older stub may not unpack
// is refused before anything is written.
TEST(PackToolTest, DefaultMethodFollowsWhatTheStubStates) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "\r\n";
  WriteBytes(dir / L"payload\\QX-Folder\\numbers.txt", text);
  WriteBytes(dir / L"base\\numbers.txt", text.substr(100));
  ASSERT_NO_FATAL_FAILURE(WriteStubWithoutStatement(dir / L"Older.exe"));
  const std::wstring current = BuiltTessaraExe(), older = dir / L"Older.exe";
  const std::wstring base = L" --base " + Quoted(dir / L"base");
  const char kNote[] = "note: the stub does not state that it unpacks zstd";
  const struct {
    const char* what;
    std::wstring stub, options;
    uint16_t method;      // of the file entry written
    const char* message;  // of the refusal; nullptr when the patch is written
  } cases[] = {
      {"current stub", current, L"", kMethodZstd, nullptr},
      {"current stub, deflate asked for", current, L"--method deflate", kMethodDeflate, nullptr},
      {"older stub", older, L"", kMethodDeflate, nullptr},
      {"older stub, deflate asked for", older, L"--method deflate", kMethodDeflate, nullptr},
      {"older stub, zstd asked for", older, L"--method zstd", 0, "it may not unpack --method zstd (ZIP method 93)"},
      {"older stub, deltas", older, L"--method deflate" + base, 0, "it may not unpack the delta entries of --base"},
      {"older stub, deltas by default", older, base, 0, "it may not unpack the delta entries of --base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring out = dir / L"Patch.exe";
    ::DeleteFileW(out.c_str());
    std::string output;
    const int code = RunPack(L"--stub " + Quoted(c.stub) + L" --payload " + Quoted(dir / L"payload") +
                                 L" --zip-name AP1 " + c.options + L" --out " + Quoted(out),
                             &output);
    const bool fellBack =
        c.stub == older && c.options.find(L"--method") == std::wstring::npos && c.message == nullptr;
    EXPECT_EQ(output.find(kNote) != std::string::npos, fellBack) << output;
    if (c.message != nullptr) {
      EXPECT_EQ(code, 1) << output;
      EXPECT_NE(output.find(c.message), std::string::npos) << output;
      EXPECT_FALSE(Exists(out));
      continue;
    }
    ASSERT_EQ(code, 0) << output;
    int files = 0;
    for (const PackedEntry& p : PackedEntries(out, true)) {
      if (p.entry.IsFolder()) continue;
      ++files;
      EXPECT_EQ(p.entry.method, c.method);
      EXPECT_EQ(p.read, ZipDataResult::kOk);
      EXPECT_TRUE(p.bytes == text);
    }
    EXPECT_EQ(files, 1);
  }
}

// A file of the given size, in a folder that exists, that takes no disk:
// its bytes read as zeros.
void WriteSparseFile(const std::wstring& path, uint64_t size) {
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << ::GetLastError();
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get())) << ::GetLastError();
}

// A delta makes and reads files of up to 512 MiB: a file above that, or one
// whose base is above it, is carried whole, and the pack tool says why.
// Zstandard at level 1 keeps the large file's whole entry quick to make.
TEST(PackToolTest, FileOrBaseAboveTheDeltaLimitIsStoredWholeWithANote) {
  constexpr uint64_t kAbove = (uint64_t{512} << 20) + 1;
  const struct {
    const char* name;
    uint64_t fileSize, baseSize;
  } cases[] = {{"base above the limit", 5000, kAbove}, {"file above the limit", kAbove, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Bytes that do not compress, one of them changed: a delta is far smaller.
    std::string small = PseudoRandomBytes(5000, 3);
    WriteBytes(dir / L"base\\small.bin", small);
    small[2500] = static_cast<char>(small[2500] ^ 1);
    WriteBytes(dir / L"payload\\QX-Folder\\small.bin", small);
    WriteSparseFile(dir / L"payload\\QX-Folder\\big.bin", c.fileSize);
    WriteSparseFile(dir / L"base\\big.bin", c.baseSize);
    std::string output;
    ASSERT_EQ(RunPack(L"--stub " + Quoted(BuiltTessaraExe()) + L" --payload " + Quoted(dir / L"payload") +
                          L" --zip-name AP1 --method zstd --level 1 --base " + Quoted(dir / L"base") + L" --out " +
                          Quoted(dir / L"Patch.exe"),
                      &output),
              0)
        << output;
    EXPECT_NE(output.find("QX-Folder/big.bin: stored whole: it or its base is larger than 512 MiB"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("small.bin: stored whole"), std::string::npos) << output;

    int files = 0;
    for (const PackedEntry& p : PackedEntries(dir / L"Patch.exe", false)) {
      const ZipEntry& e = p.entry;
      if (e.name == "AP1/QX-Folder/big.bin") {
        ++files;
        EXPECT_EQ(e.method, kMethodZstd);
        EXPECT_EQ(e.size, c.fileSize);
      } else if (e.name == "AP1/QX-Folder/small.bin") {
        ++files;
        EXPECT_EQ(e.method, kMethodDelta) << "a small file beside it still travels as a delta";
      }
    }
    EXPECT_EQ(files, 2);
  }
}

// A stub that carries a signature is packed without it: the entry cleared,
// the table cut off, the stub otherwise unchanged; the patch program then
// signs and verifies like any other.
TEST(PackToolTest, SignedStubIsPackedWithoutItsSignature) {
  TestSigner signer;
  ASSERT_EQ(signer.problem(), "");
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\f.txt", "file");
  ASSERT_TRUE(::CopyFileW(BuiltTessaraExe().c_str(), (dir / L"Stub.exe").c_str(), FALSE));
  std::string output;
  ASSERT_TRUE(signer.Sign(dir / L"Stub.exe", &output)) << output;
  const std::string stub = ReadBytes(dir / L"Stub.exe");
  const SecurityEntry signature = SecurityEntryOf(stub);
  ASSERT_NE(signature.tableStart, 0u);

  ASSERT_EQ(RunPack(L"--stub " + Quoted(dir / L"Stub.exe") + L" --payload " + Quoted(dir / L"payload") +
                        L" --zip-name AP1 --out " + Quoted(dir / L"Patch.exe"),
                    &output),
            0)
      << output;
  EXPECT_NE(output.find("note: the stub carries a code signature; packed without it"), std::string::npos) << output;
  const std::string container = ReadBytes(dir / L"Patch.exe");
  const std::string archive = AppendedArchive(container);
  ASSERT_FALSE(archive.empty());
  const size_t offset = container.size() - 16 - archive.size();
  EXPECT_EQ(offset, signature.tableStart);
  std::string expected = stub.substr(0, signature.tableStart);
  SetSecurityEntry(&expected, 0, 0);
  EXPECT_TRUE(container.substr(0, offset) == expected) << "the stub changed beyond its signature";
  EXPECT_EQ(container.size() % 8, 0u);

  ASSERT_TRUE(signer.Sign(dir / L"Patch.exe", &output)) << output;
  EXPECT_TRUE(signer.Verify(dir / L"Patch.exe", &output)) << output;
  EXPECT_TRUE(ExportDataToExe(dir / L"AP1.zip", dir / L"Patch.exe").done);
  EXPECT_TRUE(ReadBytes(dir / L"AP1.zip") == archive);
}

TEST(PackToolTest, RefusesInputsThatCannotMakeAWorkingPatch) {
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\f.txt", "file");
  WriteBytes(dir / L"empty-name.ini", "[Info]\r\nZipName=\r\n");
  WriteBytes(dir / L"climbing-name.ini", "[Info]\r\nZipName=..\\x\r\n");
  WriteBytes(dir / L"other-name.ini", "[Info]\r\nZipName=AP2\r\n");
  const std::wstring stub = L" --stub " + Quoted(BuiltTessaraExe());
  const std::wstring payload = L" --payload " + Quoted(dir / L"payload");
  const std::wstring out = L" --out " + Quoted(dir / L"Patch.exe");
  const struct {
    std::wstring arguments;
    const char* message;
  } cases[] = {
      {stub + L" --payload " + Quoted(dir / L"absent") + L" --zip-name AP1" + out, "payload folder not found"},
      {L"--stub " + Quoted(dir / L"absent.exe") + payload + L" --zip-name AP1" + out, "stub program not found"},
      {stub + payload + L" --zip-name \"\"" + out, "--zip-name \"\" must not be empty"},
      {stub + payload + L" --zip-name .." + out, "--zip-name \"..\" must not"},
      {stub + payload + L" --zip-name a\\b" + out, "--zip-name \"a\\b\" must not"},
      {stub + payload + L" --zip-name AP1 --description-neutral " + Quoted(dir / L"empty-name.ini") + out,
       "description (neutral) has ZipName \"\""},
      {stub + payload + L" --zip-name AP1 --description-1028 " + Quoted(dir / L"climbing-name.ini") + out,
       "description (1028) has ZipName \"..\\x\""},
      {stub + payload + L" --zip-name AP1 --description-neutral " + Quoted(dir / L"other-name.ini") + out,
       "names ZipName \"AP2\" but the archive's top folder is \"AP1\""},
      {stub + payload + L" --zip-name AP1 --description-neutral " + Quoted(dir / L"absent.ini") + out,
       "description file not found"},
      {stub + payload + out, "--zip-name is missing"},
      {stub + payload + L" --zip-name AP1 --method lzma" + out, "--method is deflate or zstd, not lzma"},
      {stub + payload + L" --zip-name AP1 --method zstd --level 23" + out, "--level for zstd is 1 to 22"},
      {stub + payload + L" --zip-name AP1 --method deflate --level 10" + out, "--level for deflate is 1 to 9"},
      {stub + payload + L" --zip-name AP1 --level 23" + out, "--level for zstd is 1 to 22"},
      {stub + payload + L" --zip-name AP1 --method zstd --level x" + out, "--level for zstd is 1 to 22"},
      {L"--inspect " + Quoted(BuiltTessaraExe()), "the trailer names no archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::string output;
    EXPECT_NE(RunPack(c.arguments, &output), 0);
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_FALSE(Exists(dir / L"Patch.exe"));
  }
}

// The archive's bytes with what depends on the machine rather than on the
// tool taken out: the entries' DOS times (local time) and the end record's
// blank comment (it pads the stub's length to 8 bytes). Empty when the
// archive's records cannot be found.
std::string WithoutTimesAndPadding(std::string archive) {
  const size_t end = archive.rfind("PK\x05\x06");
  if (end == std::string::npos || archive.size() - end < kEndRecordSize) return {};
  auto* p = reinterpret_cast<unsigned char*>(&archive[0]);
  const uint16_t entries = Get16(p + end + 10);
  size_t at = Get32(p + end + 16);
  for (uint16_t i = 0; i < entries; ++i) {
    if (at + kCentralHeaderSize > end || Get32(p + at) != kCentralHeaderSignature) return {};
    const size_t local = Get32(p + at + 42);
    if (local + kLocalHeaderSize > end) return {};
    std::memset(p + at + 12, 0, 4);
    std::memset(p + local + 10, 0, 4);
    at += kCentralHeaderSize + Get16(p + at + 28) + Get16(p + at + 30) + Get16(p + at + 32);
  }
  archive.resize(end + kEndRecordSize);
  archive[end + 20] = archive[end + 21] = 0;
  return archive;
}

// Deflated patches that need no ZIP64 are what the pack tool has always
// made, to the byte: the checksum and length below are those of this payload
// packed by the tool before it could write ZIP64 (deflate was its default).
TEST(PackToolTest, ArchivesWithoutZip64NeedKeepTheirBytes) {
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\a.txt", "hello\r\n");
  WriteBytes(dir / L"payload\\QX-Folder\\sub\\b.bin", PseudoRandomBytes(70000, 3) + std::string(90000, 'z'));
  WriteBytes(dir / L"payload\\QX-Folder\\empty.txt", "");
  WriteBytes(dir / L"payload\\For Windows\\c.dll", std::string(5000, '\x90'));
  MakeFolders(dir / L"payload\\PosRunExe\\0");
  std::string output;
  ASSERT_EQ(RunPack(L"--stub " + Quoted(BuiltTessaraExe()) + L" --payload " + Quoted(dir / L"payload") +
                        L" --zip-name AP1 --method deflate --out " + Quoted(dir / L"Patch.exe"),
                    &output),
            0)
      << output;
  const std::string archive = AppendedArchive(ReadBytes(dir / L"Patch.exe"));
  const std::string masked = WithoutTimesAndPadding(archive);
  ASSERT_FALSE(masked.empty()) << archive.size();
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(masked.data()), static_cast<uInt>(masked.size()));
  EXPECT_EQ(masked.size(), 70985u);
  EXPECT_EQ(crc, 357151331u);
}

}  // namespace

// The pack tool's ZIP writer read back by the run's own reader: what a patch
// carries is what a run unpacks, entry by entry (names, methods, sizes, CRC,
// times, attributes, data), with ZIP64 records where a value needs them and
// only there, and the archive's length where signing wants it.

#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "container/byte_stream.h"
#include "container/delta_format.h"
#include "container/little_endian.h"
#include "container/zip64_records.h"
#include "container/zip_reader.h"
#include "tests/support/string_sink.h"
#include "tests/support/test_zip_builder.h"

namespace {

class MemoryArchive : public ArchiveOutput {
 public:
  std::wstring WriteAt(uint64_t offset, const void* bytes, size_t n) override {
    if (!failure.empty()) return failure;
    if (offset + n > bytes_.size()) bytes_.resize(static_cast<size_t>(offset + n));
    if (n > 0) std::memcpy(&bytes_[static_cast<size_t>(offset)], bytes, n);
    return {};
  }
  const std::string& bytes() const { return bytes_; }
  std::wstring failure;  // every write fails with it when set

 private:
  std::string bytes_;
};

// A file's bytes from memory, or `size` bytes of `fill` made as they are read
// (for a file larger than a test should hold). `shortBy` bytes fewer arrive
// than the size announced; `failAt` fails the read that reaches it.
class MemoryFile : public FileInput {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}
  MemoryFile(uint64_t size, char fill) : size_(size), fill_(fill), made_(true) {}
  uint64_t Size() const override { return size_; }
  bool Read(unsigned char* buffer, size_t capacity, size_t* got) override {
    const uint64_t left = size_ - shortBy - read_;
    *got = static_cast<size_t>(std::min<uint64_t>(left, capacity));
    if (read_ + *got > failAt) return false;
    if (made_) {
      std::memset(buffer, fill_, *got);
    } else if (*got > 0) {
      std::memcpy(buffer, bytes_.data() + read_, *got);
    }
    read_ += *got;
    return true;
  }
  std::wstring Path() const override { return L"memory"; }
  bool Rewind() override {
    read_ = 0;
    return rewinds;
  }
  bool rewinds = false;  // a file on the disk does; a stream might not
  uint64_t shortBy = 0;
  uint64_t failAt = ~uint64_t{0};

 private:
  std::string bytes_;
  uint64_t size_;
  char fill_ = 0;
  bool made_ = false;
  uint64_t read_ = 0;
};

EntryStamp Stamp(uint16_t time, uint16_t date, uint32_t attributes) {
  EntryStamp s;
  s.dosTime = time;
  s.dosDate = date;
  s.attributes = attributes;
  return s;
}

// Half text, half bytes that do not compress: many compressed blocks.
std::string Mixed(size_t n) {
  std::string bytes;
  for (size_t row = 0; bytes.size() < n; ++row) {
    bytes += "row " + std::to_string(row) + " of the table\r\n" + PseudoRandomBytes(24, static_cast<uint32_t>(row));
  }
  bytes.resize(n);
  return bytes;
}

// One entry as it is written, and as it must read back.
struct Entry {
  const char* what;
  enum Kind { kFolder, kFile, kDelta } kind;
  std::string name;
  std::string data;  // a file's bytes; a delta's stored bytes
  EntryStamp stamp;
};

constexpr uint32_t kDeltaCrc = 0x12345678;
constexpr uint64_t kDeltaSize = 4321;

std::wstring Add(ZipWriter& writer, const Entry& e) {
  if (e.kind == Entry::kFolder) return writer.AddFolder(e.name, e.stamp);
  if (e.kind == Entry::kDelta) return writer.AddDelta(e.name, e.stamp, kDeltaCrc, kDeltaSize, e.data);
  MemoryFile file(e.data);
  return writer.AddFile(e.name, e.stamp, file);
}

TEST(ZipWriterTest, EveryEntryReadsBackThroughTheRunsReader) {
  const std::vector<Entry> entries = {
      {"empty folder", Entry::kFolder, "AP1/QX-Folder/empty/", "", Stamp(0x6000, 0x5821, 0x10)},
      {"folder without its flag given", Entry::kFolder, "AP1/For Windows/x/", "", Stamp(0, 0x21, 0)},
      {"empty file", Entry::kFile, "AP1/QX-Folder/empty.txt", "", Stamp(0x1234, 0x5678, 0x20)},
      {"text", Entry::kFile, "AP1/QX-Folder/conf/core.xml", "<config><item>1</item></config>\r\n",
       Stamp(0x6000, 0x5821, 0x20)},
      {"many blocks", Entry::kFile, "AP1/QX-Folder/data/mixed.bin", Mixed(300000), Stamp(0x7FFF, 0x5821, 0x20)},
      {"incompressible", Entry::kFile, "AP1/QX-Folder/random.bin", PseudoRandomBytes(100000, 5),
       Stamp(0x6000, 0x5821, 0)},
      // Read-only, hidden, system and archive stay; other bits (normal,
      // not indexed, a folder flag on a file) are not recorded.
      {"attributes", Entry::kFile, "AP1/QX-Folder/flags.dll", "flags",
       Stamp(0x6000, 0x5821, 0x01 | 0x02 | 0x04 | 0x20 | 0x80 | 0x2000 | 0x10)},
      {"name other than ASCII", Entry::kFile, "AP1/QX-Folder/\xE6\xBD\xAE\xE6\xB1\x90.txt", "tide",
       Stamp(0x6000, 0x5821, 0x20)},
      {"delta", Entry::kDelta, "AP1/QX-Folder/core.dll", "TQD1 and a delta's bytes as they are",
       Stamp(0x4321, 0x5821, 0x21)},
  };
  const Compression compressions[] = {kDeflateCompression, {kMethodDeflate, 9}, kDefaultCompression,
                                      {kMethodZstd, 1}, {kMethodZstd, 22}};
  for (const Compression& compression : compressions) {
    SCOPED_TRACE("method " + std::to_string(compression.method) + " level " + std::to_string(compression.level));
    MemoryArchive out;
    ZipWriter writer(out, 0, compression);
    for (const Entry& e : entries) EXPECT_EQ(Add(writer, e), L"") << e.what;
    ASSERT_EQ(writer.Finish(), L"");
    const std::string& archive = out.bytes();
    EXPECT_EQ(writer.ArchiveSize(), archive.size());
    // Nothing here needs ZIP64: the archive is a classic one.
    EXPECT_EQ(archive.find("PK\x06\x06"), std::string::npos);
    EXPECT_EQ(archive.find("PK\x06\x07"), std::string::npos);

    MemorySource source(archive.data(), archive.size());
    ZipReader reader(source);
    ASSERT_TRUE(reader.Open());
    ASSERT_EQ(reader.EntryCount(), entries.size());
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.what);
      ZipEntry read;
      ASSERT_TRUE(reader.NextEntry(&read));
      EXPECT_EQ(read.name, e.name);
      EXPECT_EQ(read.madeBy, kVersionDeflate) << "host 0: Windows attributes";
      EXPECT_EQ(read.HasUtf8Name(), e.name.find('\xE6') != std::string::npos);
      EXPECT_FALSE(read.IsEncrypted());
      EXPECT_EQ(read.dosTime, e.stamp.dosTime);
      EXPECT_EQ(read.dosDate, e.stamp.dosDate);
      EXPECT_EQ(read.IsFolder(), e.kind == Entry::kFolder);
      const uint32_t kept = e.stamp.attributes & kEntryAttributes;
      EXPECT_EQ(read.WindowsAttributes(), e.kind == Entry::kFolder ? kept | kAttributeFolder : kept & ~kAttributeFolder);
      StringSink sink;
      switch (e.kind) {
        case Entry::kFolder:
          EXPECT_EQ(read.method, kMethodStored);
          EXPECT_EQ(read.size, 0u);
          break;
        case Entry::kFile:
          EXPECT_EQ(read.method, compression.method);
          EXPECT_EQ(read.size, e.data.size());
          EXPECT_EQ(reader.ReadEntryData(read, sink), ZipDataResult::kOk);
          EXPECT_TRUE(sink.bytes == e.data) << sink.bytes.size() << " bytes";
          break;
        case Entry::kDelta:
          EXPECT_EQ(read.method, kMethodDelta);
          EXPECT_EQ(read.crc, kDeltaCrc);
          EXPECT_EQ(read.size, kDeltaSize);
          EXPECT_EQ(read.compressedSize, e.data.size());
          EXPECT_EQ(reader.ReadRawData(read, sink), ZipDataResult::kOk);
          EXPECT_EQ(sink.bytes, e.data);
          break;
      }
    }
  }
}

// A Zstandard entry that compression makes no smaller is written again as
// stored over itself, and the entries behind it follow it; deflated
// archives and inputs that cannot be read again keep the method asked for.
TEST(ZipWriterTest, EntryThatCompressionDoesNotShrinkIsStored) {
  const std::string random = PseudoRandomBytes(200000, 9);
  const std::string text = Mixed(1000) + std::string(5000, 'x');
  const struct {
    const char* what;
    Compression compression;
    std::string data;
    bool rewinds;
    uint16_t method;
  } cases[] = {
      {"zstd, random bytes", kDefaultCompression, random, true, kMethodStored},
      {"zstd, one byte", kDefaultCompression, "1", true, kMethodStored},
      {"zstd, empty", kDefaultCompression, "", true, kMethodStored},
      {"zstd, text", kDefaultCompression, text, true, kMethodZstd},
      {"zstd, input read once only", kDefaultCompression, random, false, kMethodZstd},
      {"deflate stays as it always was", kDeflateCompression, random, true, kMethodDeflate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryArchive out;
    ZipWriter writer(out, 0, c.compression);
    MemoryFile file(c.data);
    file.rewinds = c.rewinds;
    ASSERT_EQ(writer.AddFile("AP1/QX-Folder/a.bin", Stamp(0x6000, 0x5821, 0x20), file), L"");
    EXPECT_EQ(writer.LastEntry().method, c.method);
    if (c.method == kMethodStored) EXPECT_EQ(writer.LastEntry().compressedSize, c.data.size());
    MemoryFile next(text);
    ASSERT_EQ(writer.AddFile("AP1/QX-Folder/b.txt", Stamp(0x6000, 0x5821, 0x20), next), L"");
    ASSERT_EQ(writer.Finish(), L"");
    const std::string archive = out.bytes().substr(0, static_cast<size_t>(writer.ArchiveSize()));

    MemorySource source(archive.data(), archive.size());
    ZipReader reader(source);
    ASSERT_TRUE(reader.Open());
    ASSERT_EQ(reader.EntryCount(), 2u);
    for (const std::string* expected : {&c.data, &text}) {
      ZipEntry read;
      ASSERT_TRUE(reader.NextEntry(&read));
      if (expected == &c.data) EXPECT_EQ(read.method, c.method);
      StringSink sink;
      EXPECT_EQ(reader.ReadEntryData(read, sink), ZipDataResult::kOk);
      EXPECT_TRUE(sink.bytes == *expected) << read.name;
    }
  }
}

// Signing appends its table at an 8-byte boundary: the end record's comment
// of blanks makes what lies before the archive, the archive and the trailer
// behind it a multiple of 8 bytes.
TEST(ZipWriterTest, EndRecordCommentMakesTheFileAMultipleOfTheAlignment) {
  for (const uint64_t before : {uint64_t{0}, uint64_t{1}, uint64_t{5}, uint64_t{1003}, uint64_t{4096}}) {
    for (const uint64_t following : {uint64_t{0}, uint64_t{16}}) {
      SCOPED_TRACE(std::to_string(before) + " before, " + std::to_string(following) + " following");
      MemoryArchive out;
      ZipWriter writer(out, before, kDefaultCompression);
      MemoryFile file("some bytes");
      ASSERT_EQ(writer.AddFile("AP1/QX-Folder/a.dll", Stamp(0, 0x21, 0), file), L"");
      ASSERT_EQ(writer.Finish(following, 8), L"");
      const std::string& archive = out.bytes();
      EXPECT_EQ((before + archive.size() + following) % 8, 0u);
      const size_t end = archive.rfind("PK\x05\x06");
      ASSERT_NE(end, std::string::npos);
      const size_t comment = Get16(reinterpret_cast<const unsigned char*>(archive.data()) + end + 20);
      EXPECT_LT(comment, 8u);
      EXPECT_EQ(archive.substr(end + kEndRecordSize), std::string(comment, ' '));
      MemorySource source(archive.data(), archive.size());
      ZipReader reader(source);
      EXPECT_TRUE(reader.Open());
    }
  }
}

// More entries than the classic end record counts: the ZIP64 end record
// and its locator carry the count, the classic field the marker.
TEST(ZipWriterTest, MoreThan65534EntriesTakeTheZip64EndRecord) {
  for (const size_t count : {size_t{65534}, size_t{65535}, size_t{70000}}) {
    SCOPED_TRACE(count);
    MemoryArchive out;
    ZipWriter writer(out, 0, kDefaultCompression);
    for (size_t i = 0; i + 1 < count; ++i) {
      ASSERT_EQ(writer.AddFolder("AP1/QX-Folder/" + std::to_string(i) + "/", Stamp(0, 0x21, 0)), L"");
    }
    MemoryFile file("last");
    ASSERT_EQ(writer.AddFile("AP1/QX-Folder/last.txt", Stamp(0, 0x21, 0), file), L"");
    ASSERT_EQ(writer.Finish(), L"");
    const std::string& archive = out.bytes();
    const bool zip64 = count >= 65535;
    EXPECT_EQ(archive.find("PK\x06\x06") != std::string::npos, zip64);
    const size_t end = archive.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(Get16(reinterpret_cast<const unsigned char*>(archive.data()) + end + 10),
              zip64 ? kZip64Marker16 : count);
    MemorySource source(archive.data(), archive.size());
    ZipReader reader(source);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.EntryCount(), count);
    ZipEntry e;
    size_t seen = 0;
    while (reader.NextEntry(&e)) ++seen;
    EXPECT_EQ(seen, count);
    EXPECT_EQ(e.name, "AP1/QX-Folder/last.txt");
    StringSink sink;
    EXPECT_EQ(reader.ReadEntryData(e, sink), ZipDataResult::kOk);
    EXPECT_EQ(sink.bytes, "last");
  }
}

// A file past 4 GiB: its local header carries both sizes in a ZIP64 block
// (written before the data, when only the size is known), its central header
// the size; the file behind it reads as any other.
TEST(ZipWriterTest, FilePast4GiBHasItsSizesInZip64Blocks) {
  constexpr uint64_t kSize = (uint64_t{1} << 32) + 1;
  MemoryArchive out;
  ZipWriter writer(out, 0, {kMethodZstd, 1});
  MemoryFile big(kSize, '\0');
  ASSERT_EQ(writer.AddFile("AP1/QX-Folder/big.bin", Stamp(0, 0x21, 0x20), big), L"");
  MemoryFile small("small");
  ASSERT_EQ(writer.AddFile("AP1/QX-Folder/small.txt", Stamp(0, 0x21, 0x20), small), L"");
  ASSERT_EQ(writer.Finish(), L"");
  const std::string& archive = out.bytes();
  const auto* bytes = reinterpret_cast<const unsigned char*>(archive.data());
  EXPECT_EQ(Get16(bytes + 4), kVersionZstd);
  EXPECT_EQ(Get32(bytes + 18), kZip64Marker32);
  EXPECT_EQ(Get32(bytes + 22), kZip64Marker32);
  EXPECT_EQ(Get16(bytes + 28), kLocalZip64BlockSize);

  MemorySource source(archive.data(), archive.size());
  ZipReader reader(source);
  ASSERT_TRUE(reader.Open());
  ZipEntry e;
  ASSERT_TRUE(reader.NextEntry(&e));
  EXPECT_EQ(e.size, kSize);
  // The reader checks the CRC-32 and the size of what it passes on.
  class Counter : public ByteSink {
   public:
    bool Write(const void*, size_t n) override {
      count += n;
      return true;
    }
    uint64_t count = 0;
  } counter;
  EXPECT_EQ(reader.ReadEntryData(e, counter), ZipDataResult::kOk);
  EXPECT_EQ(counter.count, kSize);
  ASSERT_TRUE(reader.NextEntry(&e));
  StringSink sink;
  EXPECT_EQ(reader.ReadEntryData(e, sink), ZipDataResult::kOk);
  EXPECT_EQ(sink.bytes, "small");
}

TEST(ZipWriterTest, SaysWhatItCannotWrite) {
  {
    MemoryArchive out;
    ZipWriter writer(out, 0, kDefaultCompression);
    MemoryFile file("x");
    EXPECT_EQ(writer.AddFile(std::string(70000, 'n'), Stamp(0, 0x21, 0), file).rfind(L"entry name too long: ", 0), 0u);
    EXPECT_EQ(writer.AddFolder(std::string(70000, 'n'), Stamp(0, 0x21, 0)).rfind(L"entry name too long: ", 0), 0u);
  }
  {
    MemoryArchive out;
    ZipWriter writer(out, 0, kDeflateCompression);  // Zstandard refuses the frame itself
    MemoryFile file("fewer bytes than announced");
    file.shortBy = 3;
    EXPECT_EQ(writer.AddFile("AP1/a", Stamp(0, 0x21, 0), file), L"file changed while packing: memory");
  }
  {
    MemoryArchive out;
    ZipWriter writer(out, 0, kDefaultCompression);
    MemoryFile file(Mixed(200000));
    file.failAt = 100000;
    EXPECT_EQ(writer.AddFile("AP1/a", Stamp(0, 0x21, 0), file), L"cannot read memory");
  }
  {
    MemoryArchive out;
    out.failure = L"cannot write the output file (error 112)";
    ZipWriter writer(out, 0, kDefaultCompression);
    MemoryFile file("x");
    EXPECT_EQ(writer.AddFile("AP1/a", Stamp(0, 0x21, 0), file), out.failure);
    EXPECT_EQ(writer.Finish(), out.failure);
  }
  {
    MemoryArchive out;
    ZipWriter writer(out, 0, {12, 0});  // bzip2: no encoder makes it
    MemoryFile file("x");
    EXPECT_EQ(writer.AddFile("AP1/a", Stamp(0, 0x21, 0), file), L"cannot start the compressor");
  }
}

TEST(ZipWriterTest, CompressBoundsLeaveRoomAboveWhatTheLibrariesMake) {
  for (const uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{65536}, uint64_t{1} << 32}) {
    EXPECT_GT(CompressBound(kMethodDeflate, n), n);
    EXPECT_GT(CompressBound(kMethodZstd, n), n);
  }
  // What the writer decides from: a file just short of 4 GiB may already
  // compress to more.
  EXPECT_GE(CompressBound(kMethodZstd, kZip64Marker32 - (16u << 20)), uint64_t{kZip64Marker32});
  EXPECT_LT(CompressBound(kMethodZstd, 100u << 20), uint64_t{kZip64Marker32});
}

}  // namespace

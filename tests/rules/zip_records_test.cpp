// The ZIP records as container/ writes them, read back by its own parsers:
// each value that does not fit its classic field goes to the ZIP64 records
// and comes back whole; a value that fits stays where every reader finds it.

#include <gtest/gtest.h>

#include <string>

#include "container/little_endian.h"
#include "container/zip64_records.h"
#include "container/zip_records.h"

namespace {

// The pointer is into the string's own buffer: it holds only while that string lives unchanged,
// and for a temporary only to the end of the full expression.
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// One more than the largest 32-bit value. The classic fields use that largest value, k4GiB - 1, as
// the marker for "see the ZIP64 block".
constexpr uint64_t k4GiB = uint64_t{1} << 32;

ZipEntry Entry(uint64_t size, uint64_t compressed, uint64_t offset) {
  ZipEntry e;
  e.name = "AP1/QX-Folder/a.dll";
  e.method = kMethodDeflate;
  e.dosTime = 0x6000;
  e.dosDate = 0x5821;
  e.crc = 0xCAFEF00D;
  e.size = size;
  e.compressedSize = compressed;
  e.localHeaderOffset = offset;
  // The 0x80 bit is not among the attributes that are kept. It is set here so that reading back
  // shows it was dropped.
  e.externalAttributes = kAttributeReadOnly | kAttributeArchive | 0x80;
  return e;
}

// Each case is encoded, parsed from the fixed part of the header, and completed from the ZIP64
// block where there is one. A size of exactly k4GiB - 1 would fit in 32 bits but would read as the
// marker, so it has to move to the block as well.
TEST(ZipRecordsTest, CentralHeadersCarryWhatDoesNotFitInTheirZip64Block) {
  const struct {
    const char* what;
    uint64_t size, compressed, offset;
    // A ZIP64 block in the local header raises the versions in the central one, even when its own
    // values all fit and it has no block.
    bool zip64Local;
    size_t extraValues;  // 64-bit values in the ZIP64 block
  } cases[] = {
      {"everything fits", 1000, 600, 12345, false, 0},
      {"just below the marker", k4GiB - 2, k4GiB - 2, k4GiB - 2, false, 0},
      {"the marker itself", k4GiB - 1, 10, 10, false, 1},
      {"size past 4 GiB", k4GiB + 5, 1000, 0, false, 1},
      {"offset past 4 GiB", 10, 10, 5 * k4GiB, false, 1},
      {"all three", 6 * k4GiB, 5 * k4GiB, 7 * k4GiB, false, 3},
      {"the local header has a ZIP64 block", 10, 10, 10, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ZipEntry written = Entry(c.size, c.compressed, c.offset);
    const std::string record = EncodeCentralHeader(written, c.zip64Local);
    ASSERT_GE(record.size(), kCentralHeaderSize);
    const unsigned char* p = Bytes(record);
    EXPECT_EQ(Get32(p), kCentralHeaderSignature);
    size_t nameLength = 0, extraLength = 0, commentLength = 0;
    ZipEntry read = ParseCentralHeader(p, &nameLength, &extraLength, &commentLength);
    EXPECT_EQ(record.size(), kCentralHeaderSize + nameLength + extraLength + commentLength);
    EXPECT_EQ(record.substr(kCentralHeaderSize, nameLength), written.name);
    // The block is a 2-byte tag and a 2-byte length, then 8 bytes for each value moved there: with
    // all three, 4 + 8 * 3 = 28 bytes.
    EXPECT_EQ(extraLength, c.extraValues == 0 ? 0 : 4 + 8 * c.extraValues);
    const bool zip64 = c.zip64Local || c.extraValues > 0;
    EXPECT_EQ(read.madeBy, zip64 ? kVersionZip64 : kVersionDeflate);
    EXPECT_EQ(Get16(p + 6), VersionNeeded(kMethodDeflate, zip64));
    // This must be asked before the block is applied, because applying it replaces the markers in
    // the entry that the question is answered from.
    EXPECT_EQ(NeedsZip64Extra(read, CentralDiskStart(p)), c.extraValues > 0);
    if (c.extraValues > 0) {
      ASSERT_TRUE(ApplyZip64Extra(p + kCentralHeaderSize + nameLength, extraLength, CentralDiskStart(p), &read));
    }
    EXPECT_EQ(read.size, c.size);
    EXPECT_EQ(read.compressedSize, c.compressed);
    EXPECT_EQ(read.localHeaderOffset, c.offset);
    EXPECT_EQ(read.crc, written.crc);
    EXPECT_EQ(read.method, written.method);
    EXPECT_EQ(read.dosTime, written.dosTime);
    EXPECT_EQ(read.dosDate, written.dosDate);
    EXPECT_EQ(read.externalAttributes, kAttributeReadOnly | kAttributeArchive) << "only kEntryAttributes";
  }
}

TEST(ZipRecordsTest, LocalHeadersAgreeWithTheirCentralOnes) {
  for (const bool zip64Sizes : {false, true}) {
    SCOPED_TRACE(zip64Sizes ? "sizes in a ZIP64 block" : "classic sizes");
    // In the ZIP64 case both sizes are past 4 GiB and differ from each other, so exchanged values
    // would show.
    const ZipEntry written = Entry(zip64Sizes ? k4GiB + 7 : 70000, zip64Sizes ? k4GiB + 3 : 30000, 0);
    const std::string header = EncodeLocalHeader(written, zip64Sizes);
    const unsigned char* p = Bytes(header);
    EXPECT_EQ(Get32(p), kLocalHeaderSignature);
    EXPECT_EQ(Get16(p + 26), written.name.size());
    const size_t nameEnd = kLocalHeaderSize + written.name.size();
    EXPECT_EQ(header.substr(kLocalHeaderSize, written.name.size()), written.name);
    EXPECT_EQ(header.size(), nameEnd + (zip64Sizes ? kLocalZip64BlockSize : 0));
    EXPECT_EQ(LocalSizesMarked(p), zip64Sizes);
    const unsigned char* extra = p + nameEnd;
    const size_t extraLength = Get16(p + 28);
    EXPECT_TRUE(LocalSizesAgree(p, extra, extraLength, written));
    ZipEntry other = written;
    // A difference of one byte must be noticed in both forms, whether the sizes stand in the
    // classic fields or in the block.
    other.size += 1;
    EXPECT_FALSE(LocalSizesAgree(p, extra, extraLength, other));
  }
  // A name of other than ASCII is flagged as UTF-8, in both headers.
  ZipEntry named = Entry(1, 1, 0);
  // These three bytes are one character in UTF-8.
  named.name = "AP1/\xE6\xBD\xAE";
  // The flags are at offset 6 in a local header and at 8 in a central one, which has the 2-byte
  // version made by in front of them.
  EXPECT_EQ(Get16(Bytes(EncodeLocalHeader(named, false)) + 6), kFlagUtf8Name);
  EXPECT_EQ(Get16(Bytes(EncodeCentralHeader(named, false)) + 8), kFlagUtf8Name);
  EXPECT_EQ(Get16(Bytes(EncodeLocalHeader(Entry(1, 1, 0), false)) + 6), 0);
  // Zstandard needs the later methods' version, ZIP64 or not.
  EXPECT_EQ(VersionNeeded(kMethodZstd, false), kVersionZstd);
  EXPECT_EQ(VersionNeeded(kMethodZstd, true), kVersionZstd);
  EXPECT_EQ(VersionNeeded(kMethodStored, false), kVersionDeflate);
}

// The entry count is a 16-bit field with 65535 as its marker, so 65534 is the last count that
// stays classic. A single value that does not fit is enough to call for the ZIP64 records: a
// directory of 4 GiB does so at offset 100 with 10 entries.
TEST(ZipRecordsTest, EndRecordsTakeTheZip64OnesOnlyWhereAValueNeedsThem) {
  const struct {
    const char* what;
    uint64_t entries, directorySize, directoryOffset;
    bool zip64;
  } cases[] = {
      {"a small archive", 3, 150, 1000, false},
      {"65534 entries", 65534, 3000000, 5000000, false},
      {"65535 entries", 65535, 3000000, 5000000, true},
      {"a directory past 4 GiB", 10, 500, 5 * k4GiB, true},
      {"a directory of 4 GiB", 10, k4GiB, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipEndRecord end;
    end.entries = end.entriesOnDisk = c.entries;
    end.directorySize = c.directorySize;
    end.directoryOffset = c.directoryOffset;
    // Only the length is recorded here. The encoded record keeps its fixed size, and the comment's
    // bytes would follow it.
    end.commentLength = 5;
    EXPECT_EQ(NeedsZip64End(end), c.zip64);
    const std::string classic = EncodeEndRecord(end);
    ASSERT_EQ(classic.size(), kEndRecordSize);
    EXPECT_EQ(Get32(Bytes(classic)), kEndRecordSignature);
    ZipEndRecord read = ParseEndRecord(Bytes(classic));
    EXPECT_EQ(read.commentLength, 5);
    EXPECT_EQ(read.disk, 0u);
    if (!c.zip64) {
      EXPECT_EQ(read.entries, c.entries);
      EXPECT_EQ(read.directorySize, c.directorySize);
      EXPECT_EQ(read.directoryOffset, c.directoryOffset);
      continue;
    }
    // The ZIP64 end record starts where the directory ends. For the directory of 4 GiB at offset
    // 100 that is 4294967396, a position the locator must carry in 64 bits.
    const uint64_t recordOffset = c.directoryOffset + c.directorySize;
    const std::string records = EncodeZip64End(end, recordOffset);
    ASSERT_EQ(records.size(), kZip64EndRecordSize + kZip64LocatorSize);
    uint64_t located = 0;
    // The locator follows the ZIP64 end record. A reader goes the other way: it finds the locator
    // first and takes the record's position from it.
    ASSERT_TRUE(ParseZip64Locator(Bytes(records) + kZip64EndRecordSize, &located));
    EXPECT_EQ(located, recordOffset);
    // This works on the record already filled from the classic one, so the whole values take the
    // place of its markers.
    ASSERT_TRUE(ApplyZip64EndRecord(Bytes(records), &read));
    EXPECT_EQ(read.entries, c.entries);
    EXPECT_EQ(read.entriesOnDisk, c.entries);
    EXPECT_EQ(read.directorySize, c.directorySize);
    EXPECT_EQ(read.directoryOffset, c.directoryOffset);
  }
}

}  // namespace

/*
 * Reads and writes the ZIP64 parts of an archive, which carry values too large for the classic ZIP
 * fields. On reading, a classic field that holds its marker is replaced by the wide value, and the
 * other classic fields of the end record must agree with the ZIP64 one. On writing, the extra
 * blocks and the end record with its locator are built as byte strings for the caller to place.
 * The functions that take fixed records do not check lengths: the caller must supply the whole
 * record.
 */
#include "container/zip64_records.h"

#include "container/little_endian.h"

namespace {

// With this flag the sizes come after the entry's data, so those in the local header prove
// nothing.
constexpr uint16_t kFlagSizesFollow = 0x0008;
// Record size field of the ZIP64 end record: the bytes after the first 12.
constexpr uint64_t kZip64EndRecordBody = kZip64EndRecordSize - 12;

// A classic field agrees when it holds the marker or the same value.
bool Agrees(uint64_t classic, uint64_t marker, uint64_t value) { return classic == marker || classic == value; }

std::string Bytes(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

std::string Wide(uint64_t value) {
  unsigned char b[8];
  Put64(b, value);
  return Bytes(b, sizeof b);
}

std::string BlockHead(size_t dataSize) {
  unsigned char b[4];
  Put16(b, kZip64ExtraId);
  Put16(b + 2, static_cast<uint16_t>(dataSize));
  return Bytes(b, sizeof b);
}

}  // namespace

bool ParseZip64Locator(const unsigned char* p, uint64_t* endRecordOffset) {
  if (Get32(p) != kZip64LocatorSignature) return false;
  // Disk of the end record, then the number of disks (some writers say 0).
  if (Get32(p + 4) != 0 || Get32(p + 16) > 1) return false;
  *endRecordOffset = Get64(p + 8);
  return true;
}

// Works on a copy, so the caller's record stays as it was unless every field agrees.
bool ApplyZip64EndRecord(const unsigned char* p, ZipEndRecord* end) {
  // A longer record is accepted, since the format lets extra data follow the fixed fields; a
  // shorter one could not hold them.
  if (Get32(p) != kZip64EndRecordSignature || Get64(p + 4) < kZip64EndRecordBody) return false;
  ZipEndRecord r = *end;
  r.disk = Get32(p + 16);
  r.directoryDisk = Get32(p + 20);
  r.entriesOnDisk = Get64(p + 24);
  r.entries = Get64(p + 32);
  r.directorySize = Get64(p + 40);
  r.directoryOffset = Get64(p + 48);
  // A classic count of 12 needs a ZIP64 count of 12, while a marker accepts any value.
  if (!Agrees(end->disk, kZip64Marker16, r.disk) || !Agrees(end->directoryDisk, kZip64Marker16, r.directoryDisk) ||
      !Agrees(end->entriesOnDisk, kZip64Marker16, r.entriesOnDisk) ||
      !Agrees(end->entries, kZip64Marker16, r.entries) ||
      !Agrees(end->directorySize, kZip64Marker32, r.directorySize) ||
      !Agrees(end->directoryOffset, kZip64Marker32, r.directoryOffset)) {
    return false;
  }
  *end = r;
  return true;
}

// The first block with the id wins. False means either that there is none or that a block's length
// is broken.
bool FindExtraBlock(const unsigned char* extra, size_t n, uint16_t id, const unsigned char** data, size_t* size) {
  size_t at = 0;
  // The length check below keeps `at` from passing n, so the subtraction cannot wrap. One to three
  // leftover bytes are ignored.
  while (n - at >= 4) {
    const size_t length = Get16(extra + at + 2);
    if (length > n - at - 4) return false;  // a block that runs past the field
    if (Get16(extra + at) == id) {
      *data = extra + at + 4;
      *size = length;
      return true;
    }
    at += 4 + length;
  }
  return false;
}

bool NeedsZip64Extra(const ZipEntry& entry, uint16_t diskStart) {
  return entry.size == kZip64Marker32 || entry.compressedSize == kZip64Marker32 ||
         entry.localHeaderOffset == kZip64Marker32 || diskStart == kZip64Marker16;
}

// Call it only when NeedsZip64Extra says so: a missing block is a failure even if no field is
// marked. Fields are replaced as they are read, so after false the entry may be partly changed.
bool ApplyZip64Extra(const unsigned char* extra, size_t n, uint16_t diskStart, ZipEntry* entry) {
  const unsigned char* block = nullptr;
  size_t left = 0;
  if (!FindExtraBlock(extra, n, kZip64ExtraId, &block, &left)) return false;
  // The block holds values only for marked fields, in this fixed order. If the header offset alone
  // is marked, the first 8 bytes are the offset.
  uint64_t* const fields[] = {&entry->size, &entry->compressedSize, &entry->localHeaderOffset};
  for (uint64_t* field : fields) {
    if (*field != kZip64Marker32) continue;
    if (left < 8) return false;
    *field = Get64(block);
    block += 8;
    left -= 8;
  }
  // The disk number comes last and takes 4 bytes; only disk 0 is accepted.
  if (diskStart == kZip64Marker16 && (left < 4 || Get32(block) != 0)) return false;
  return true;
}

bool LocalSizesMarked(const unsigned char* local) {
  return Get32(local + 18) == kZip64Marker32 || Get32(local + 22) == kZip64Marker32;
}

bool LocalSizesAgree(const unsigned char* local, const unsigned char* extra, size_t n, const ZipEntry& central) {
  if (Get16(local + 6) & kFlagSizesFollow) return true;
  // One marked size is enough to send both to the ZIP64 block.
  if (!LocalSizesMarked(local)) {
    return Get32(local + 18) == central.compressedSize && Get32(local + 22) == central.size;
  }
  // A local ZIP64 block holds both sizes, uncompressed first.
  const unsigned char* block = nullptr;
  size_t size = 0;
  if (!FindExtraBlock(extra, n, kZip64ExtraId, &block, &size) || size < 16) return false;
  return Get64(block) == central.size && Get64(block + 8) == central.compressedSize;
}

std::string EncodeZip64Extra(const ZipEntry& entry) {
  std::string values;
  for (const uint64_t value : {entry.size, entry.compressedSize, entry.localHeaderOffset}) {
    // A value equal to the marker must go wide too, or a reader would take it for the marker. An
    // entry of 5 GiB packed to 1 GiB at offset 0 gets one value, 12 bytes with the block head.
    if (value >= kZip64Marker32) values += Wide(value);
  }
  return values.empty() ? values : BlockHead(values.size()) + values;
}

std::string EncodeLocalZip64Block(uint64_t size, uint64_t compressedSize) {
  // A block's length field leaves out its own 4-byte head.
  return BlockHead(kLocalZip64BlockSize - 4) + Wide(size) + Wide(compressedSize);
}

std::string EncodeZip64End(const ZipEndRecord& end, uint64_t recordOffset) {
  // The zero fill supplies the disk numbers in both records; those in `end` are not used.
  unsigned char r[kZip64EndRecordSize + kZip64LocatorSize] = {};
  Put32(r, kZip64EndRecordSignature);
  Put64(r + 4, kZip64EndRecordBody);
  Put16(r + 12, kVersionZip64);
  Put16(r + 14, kVersionZip64);
  Put64(r + 24, end.entriesOnDisk);
  Put64(r + 32, end.entries);
  Put64(r + 40, end.directorySize);
  Put64(r + 48, end.directoryOffset);
  unsigned char* locator = r + kZip64EndRecordSize;
  Put32(locator, kZip64LocatorSignature);
  // The locator points back at the start of the end record, so recordOffset must be where these
  // bytes will lie in the archive.
  Put64(locator + 8, recordOffset);
  Put32(locator + 16, 1);  // one disk in all
  return Bytes(r, sizeof r);
}

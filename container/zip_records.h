#pragma once
// Fixed records of the ZIP format (PKWARE APPNOTE) as this system reads and
// writes them: signatures, sizes, the fields read from them and the records
// written of them. Sizes, offsets and counts are 64-bit: the ZIP64 records
// (container/zip64_records.h) widen them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "container/little_endian.h"

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
// The end record is followed by a comment of at most 65535 bytes.
constexpr size_t kEndRecordSearchSpan = kEndRecordSize + 0xFFFF;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodZstd = 93;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8Name = 0x0800;

// A field that cannot hold its value holds the marker; the ZIP64 records
// carry the value.
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Marker16 = 0xFFFF;

// The Windows file attributes that an entry carries, in the low byte of its
// external attributes as a DOS or Windows writer (host 0) records them.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeSystem = 0x04;
constexpr uint32_t kAttributeFolder = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
// What an entry records and what is read back from it: every other bit is
// left out on both sides.
constexpr uint32_t kEntryAttributes =
    kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeFolder | kAttributeArchive;

// The methods whose data the reader unpacks: those of kDecodedMethods but the
// delta, which is made from its base rather than unpacked.
bool IsKnownMethod(uint16_t method);

// One entry as the central directory records it.
struct ZipEntry {
  uint16_t madeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint32_t externalAttributes = 0;
  uint64_t localHeaderOffset = 0;
  std::string name;  // stored bytes

  bool IsEncrypted() const { return (flags & kFlagEncrypted) != 0; }
  bool HasUtf8Name() const { return (flags & kFlagUtf8Name) != 0; }
  // A folder entry: its attributes carry the folder flag, or its name ends in
  // a separator (writers that set no attributes mark folders that way).
  bool IsFolder() const;
  // The entry's attributes as Windows file attributes (read-only, hidden,
  // system, archive, folder), whichever system made the entry.
  uint32_t WindowsAttributes() const;
};

// The end of central directory record, with what a ZIP64 end record says
// in place of its fields.
struct ZipEndRecord {
  uint32_t disk = 0;
  uint32_t directoryDisk = 0;
  uint64_t entriesOnDisk = 0;
  uint64_t entries = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
  uint16_t commentLength = 0;
};

ZipEndRecord ParseEndRecord(const unsigned char* p);  // kEndRecordSize bytes
// The fixed part of a central header (kCentralHeaderSize bytes); the lengths
// of the name, extra field and comment that follow it. Fields that hold the
// ZIP64 marker keep it until the extra field is applied.
ZipEntry ParseCentralHeader(const unsigned char* p, size_t* nameLength, size_t* extraLength,
                            size_t* commentLength);
// The number of the disk on which the entry starts (a central header field).
inline uint16_t CentralDiskStart(const unsigned char* p) { return Get16(p + 34); }

// ---- Writing ----
// Records as this system writes them: host 0 (the attributes are Windows
// attributes, kEntryAttributes of them), the name flagged as UTF-8 unless it
// is ASCII, sizes before the data (no data descriptor), one disk.

// What an entry records of its file or folder besides the data: when it was
// last changed, as a local DOS time and date, and its Windows attributes.
struct EntryStamp {
  uint16_t dosTime = 0;
  uint16_t dosDate = 0x21;  // 1980-01-01: the earliest a DOS date says
  uint32_t attributes = 0;
};

// The version needed to extract: 2.0 (deflate, folders), 4.5 with ZIP64
// records, 6.3 for Zstandard (the note's level of its later methods).
constexpr uint16_t kVersionDeflate = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kVersionZstd = 63;
uint16_t VersionNeeded(uint16_t method, bool zip64);

// The local header of `entry` (name, method, time, CRC), its name, and with
// `zip64Sizes` a ZIP64 block that holds both sizes while the 32-bit fields
// hold the marker (LocalSizesAgree reads it back). Without it, sizes that
// do not fit are cut: the writer decides before the data which it needs.
std::string EncodeLocalHeader(const ZipEntry& entry, bool zip64Sizes);

// The central header of `entry`, its name and, for the values that do not
// fit their 32-bit fields, a ZIP64 extra block (ApplyZip64Extra reads it
// back). `zip64Local`: the entry's local header carries a ZIP64 block, so
// the header states the ZIP64 version even when every value fits.
std::string EncodeCentralHeader(const ZipEntry& entry, bool zip64Local);

// The end record (kEndRecordSize bytes) for `end`, the fields that cannot
// hold their values holding the marker, followed by nothing: its comment is
// written apart (commentLength says how long it is).
std::string EncodeEndRecord(const ZipEndRecord& end);
// Whether an archive with this end needs the ZIP64 end record and locator.
bool NeedsZip64End(const ZipEndRecord& end);

#pragma once
// Fixed records of the ZIP format (PKWARE APPNOTE) as this reader uses them:
// signatures, sizes and the fields read from them. Sizes, offsets and counts
// are 64-bit: the ZIP64 records (container/zip64_records.h) widen them.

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

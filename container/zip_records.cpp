/*
 * Turns the raw bytes of ZIP records into wide fields and writes such fields back as records. The
 * parsers read at fixed offsets and check neither signature nor length, so the caller must pass a
 * whole record. The encoders fill a zeroed array, which leaves every field they skip at zero, and
 * then append the name and extra data. Values too wide for their field become the ZIP64 marker, at
 * the same limits that NeedsZip64End tests.
 */
#include "container/zip_records.h"

#include "container/decoded_methods.h"
#include "container/delta_format.h"
#include "container/zip64_records.h"

namespace {
constexpr uint16_t kHostUnix = 3;
constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixOwnerWrite = 0200;

bool IsAscii(const std::string& s) {
  for (const char c : s) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass as ASCII without the
    // cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

uint16_t NameFlags(const std::string& name) { return IsAscii(name) ? 0 : kFlagUtf8Name; }

// A value equal to the marker counts as not fitting too, since a reader could not tell it from the
// marker.
uint32_t Field32(uint64_t value) { return value < kZip64Marker32 ? static_cast<uint32_t>(value) : kZip64Marker32; }
uint16_t Field16(uint64_t value) { return value < kZip64Marker16 ? static_cast<uint16_t>(value) : kZip64Marker16; }

std::string Bytes(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
}  // namespace

bool IsKnownMethod(uint16_t method) { return DecodesMethod(method) && !IsDeltaMethod(method); }

bool ZipEntry::IsFolder() const {
  if (WindowsAttributes() & kAttributeFolder) return true;
  // The empty check comes first because back() on an empty string is undefined.
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Example: a Unix mode of 040555 gives external attributes 0x416D0000. The type bits match the
// folder value and the owner write bit is clear, so the result is 0x11, a read-only folder.
uint32_t ZipEntry::WindowsAttributes() const {
  uint32_t attributes = externalAttributes & kEntryAttributes;
  if ((madeBy >> 8) == kHostUnix) {
    // Unix writers keep the mode in the high half; some also fill the low byte.
    const uint32_t mode = externalAttributes >> 16;
    if ((mode & kUnixTypeMask) == kUnixFolder) attributes |= kAttributeFolder;
    // A mode of zero means none was recorded; without this test such entries would all turn
    // read-only.
    if (mode != 0 && !(mode & kUnixOwnerWrite)) attributes |= kAttributeReadOnly;
  }
  return attributes;
}

ZipEndRecord ParseEndRecord(const unsigned char* p) {
  ZipEndRecord r;
  r.disk = Get16(p + 4);
  r.directoryDisk = Get16(p + 6);
  r.entriesOnDisk = Get16(p + 8);
  r.entries = Get16(p + 10);
  r.directorySize = Get32(p + 12);
  r.directoryOffset = Get32(p + 16);
  r.commentLength = Get16(p + 20);
  return r;
}

// Leaves the name empty: the caller reads it from behind the fixed part, using the lengths
// returned here.
ZipEntry ParseCentralHeader(const unsigned char* p, size_t* nameLength, size_t* extraLength,
                            size_t* commentLength) {
  ZipEntry e;
  e.madeBy = Get16(p + 4);
  e.flags = Get16(p + 8);
  e.method = Get16(p + 10);
  e.dosTime = Get16(p + 12);
  e.dosDate = Get16(p + 14);
  e.crc = Get32(p + 16);
  e.compressedSize = Get32(p + 20);
  e.size = Get32(p + 24);
  *nameLength = Get16(p + 28);
  *extraLength = Get16(p + 30);
  *commentLength = Get16(p + 32);
  e.externalAttributes = Get32(p + 38);
  e.localHeaderOffset = Get32(p + 42);
  return e;
}

uint16_t VersionNeeded(uint16_t method, bool zip64) {
  // Tested first because 63 is above the ZIP64 level of 45 and so covers both needs.
  if (method == kMethodZstd) return kVersionZstd;
  return zip64 ? kVersionZip64 : kVersionDeflate;
}

std::string EncodeLocalHeader(const ZipEntry& e, bool zip64Sizes) {
  unsigned char h[kLocalHeaderSize] = {};
  Put32(h, kLocalHeaderSignature);
  Put16(h + 4, VersionNeeded(e.method, zip64Sizes));
  Put16(h + 6, NameFlags(e.name));
  Put16(h + 8, e.method);
  Put16(h + 10, e.dosTime);
  Put16(h + 12, e.dosDate);
  Put32(h + 14, e.crc);
  Put32(h + 18, zip64Sizes ? kZip64Marker32 : static_cast<uint32_t>(e.compressedSize));
  Put32(h + 22, zip64Sizes ? kZip64Marker32 : static_cast<uint32_t>(e.size));
  Put16(h + 26, static_cast<uint16_t>(e.name.size()));
  // Must equal the length of the block appended below, or a reader would look for the data in the
  // wrong place.
  Put16(h + 28, zip64Sizes ? static_cast<uint16_t>(kLocalZip64BlockSize) : 0);
  std::string record = Bytes(h, sizeof h) + e.name;
  if (zip64Sizes) record += EncodeLocalZip64Block(e.size, e.compressedSize);
  return record;
}

std::string EncodeCentralHeader(const ZipEntry& e, bool zip64Local) {
  // Built before the header, which needs its length and whether it is empty.
  const std::string extra = EncodeZip64Extra(e);
  const bool zip64 = zip64Local || !extra.empty();
  unsigned char h[kCentralHeaderSize] = {};
  Put32(h, kCentralHeaderSignature);
  Put16(h + 4, zip64 ? kVersionZip64 : kVersionDeflate);  // made by: host 0
  Put16(h + 6, VersionNeeded(e.method, zip64));
  Put16(h + 8, NameFlags(e.name));
  Put16(h + 10, e.method);
  Put16(h + 12, e.dosTime);
  Put16(h + 14, e.dosDate);
  Put32(h + 16, e.crc);
  Put32(h + 20, Field32(e.compressedSize));
  Put32(h + 24, Field32(e.size));
  Put16(h + 28, static_cast<uint16_t>(e.name.size()));
  Put16(h + 30, static_cast<uint16_t>(extra.size()));
  Put32(h + 38, e.externalAttributes & kEntryAttributes);
  Put32(h + 42, Field32(e.localHeaderOffset));
  return Bytes(h, sizeof h) + e.name + extra;
}

bool NeedsZip64End(const ZipEndRecord& end) {
  // With exactly 65535 entries, Field16 already writes the marker, hence >= here.
  return end.entries >= kZip64Marker16 || end.directorySize >= kZip64Marker32 ||
         end.directoryOffset >= kZip64Marker32;
}

std::string EncodeEndRecord(const ZipEndRecord& end) {
  unsigned char r[kEndRecordSize] = {};
  Put32(r, kEndRecordSignature);
  Put16(r + 8, Field16(end.entriesOnDisk));
  Put16(r + 10, Field16(end.entries));
  Put32(r + 12, Field32(end.directorySize));
  Put32(r + 16, Field32(end.directoryOffset));
  Put16(r + 20, end.commentLength);
  return Bytes(r, sizeof r);
}

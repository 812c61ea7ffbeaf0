#include "container/zip_records.h"

#include "container/decoded_methods.h"
#include "container/delta_format.h"

namespace {
// Windows file attribute bits (the low byte of a DOS-made entry's attributes).
constexpr uint32_t kReadOnly = 0x01;
constexpr uint32_t kHidden = 0x02;
constexpr uint32_t kSystem = 0x04;
constexpr uint32_t kFolder = 0x10;
constexpr uint32_t kArchive = 0x20;
constexpr uint32_t kKnownBits = kReadOnly | kHidden | kSystem | kFolder | kArchive;
constexpr uint16_t kHostUnix = 3;
constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixOwnerWrite = 0200;
}  // namespace

bool IsKnownMethod(uint16_t method) { return DecodesMethod(method) && method != kMethodDelta; }

bool ZipEntry::IsFolder() const {
  if (WindowsAttributes() & kFolder) return true;
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

uint32_t ZipEntry::WindowsAttributes() const {
  uint32_t attributes = externalAttributes & kKnownBits;
  if ((madeBy >> 8) == kHostUnix) {
    // Unix writers keep the mode in the high half; some also fill the low byte.
    const uint32_t mode = externalAttributes >> 16;
    if ((mode & kUnixTypeMask) == kUnixFolder) attributes |= kFolder;
    if (mode != 0 && !(mode & kUnixOwnerWrite)) attributes |= kReadOnly;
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

#include "container/certificate_table.h"

#include "container/little_endian.h"

namespace {

constexpr uint16_t kMagicPe32 = 0x10b;
constexpr uint16_t kMagicPe32Plus = 0x20b;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kSecurityIndex = 4;
constexpr size_t kSizeOfHeaders = 60;  // its offset in the optional header
constexpr uint16_t kCertificateRevision2 = 0x0200;     // WIN_CERT_REVISION_2_0
constexpr uint16_t kCertificateSignedData = 0x0002;    // WIN_CERT_TYPE_PKCS_SIGNED_DATA

// True when [at, at + length) lies within n bytes; 64-bit sums cannot wrap.
bool Within(uint64_t at, uint64_t length, size_t n) { return at <= n && length <= n - at; }

// Where the PE signature lies, with the file header behind it within the
// n bytes; false when the bytes are no PE image's.
bool FindPeHeader(const unsigned char* headers, size_t n, uint64_t* pe) {
  if (!Within(0, 0x40, n) || headers[0] != 'M' || headers[1] != 'Z') return false;
  *pe = Get32(headers + 0x3c);
  return Within(*pe, 4 + kFileHeaderSize, n) && Get32(headers + *pe) == 0x00004550;  // "PE\0\0"
}

}  // namespace

bool ReadImageMachine(const unsigned char* headers, size_t n, uint16_t* machine) {
  uint64_t pe = 0;
  if (!FindPeHeader(headers, n, &pe)) return false;
  *machine = Get16(headers + pe + 4);
  return true;
}

bool ReadSecurityEntry(const unsigned char* headers, size_t n, SecurityEntry* entry) {
  uint64_t pe = 0;
  if (!FindPeHeader(headers, n, &pe)) return false;
  const unsigned char* file = headers + pe + 4;
  const uint32_t sections = Get16(file + 2);
  const uint32_t optionalSize = Get16(file + 16);
  const uint64_t optional = pe + 4 + kFileHeaderSize;
  if (!Within(optional, optionalSize, n) || optionalSize < 2) return false;

  const uint16_t magic = Get16(headers + optional);
  // Offsets of NumberOfRvaAndSizes and of the data directory.
  size_t directoryCount = 0, directory = 0;
  if (magic == kMagicPe32) {
    directoryCount = 92;
    directory = 96;
  } else if (magic == kMagicPe32Plus) {
    directoryCount = 108;
    directory = 112;
  } else {
    return false;
  }
  if (optionalSize < directory) return false;
  if (Get32(headers + optional + directoryCount) <= kSecurityIndex) return false;
  const uint64_t at = optional + directory + uint64_t{kSecurityIndex} * 8;
  if (at + 8 > optional + optionalSize) return false;  // the entry lies inside the optional header

  const uint64_t table = optional + optionalSize;
  if (!Within(table, uint64_t{sections} * kSectionHeaderSize, n)) return false;
  // The image: the headers (at least up to the section table's end) and the
  // raw data of every section.
  uint64_t imageEnd = table + uint64_t{sections} * kSectionHeaderSize;
  if (Get32(headers + optional + kSizeOfHeaders) > imageEnd) imageEnd = Get32(headers + optional + kSizeOfHeaders);
  for (uint32_t i = 0; i < sections; ++i) {
    const unsigned char* s = headers + table + uint64_t{i} * kSectionHeaderSize;
    const uint64_t end = uint64_t{Get32(s + 20)} + Get32(s + 16);  // PointerToRawData + SizeOfRawData
    if (Get32(s + 16) != 0 && end > imageEnd) imageEnd = end;
  }
  entry->entryOffset = static_cast<size_t>(at);
  entry->tableStart = Get32(headers + at);
  entry->tableSize = Get32(headers + at + 4);
  entry->imageEnd = imageEnd;
  return true;
}

bool NamesCertificateTable(const SecurityEntry& entry, uint64_t fileSize) {
  if (entry.tableStart == 0 || entry.tableSize == 0) return false;
  if (entry.tableStart < entry.imageEnd) return false;
  return uint64_t{entry.tableStart} + entry.tableSize == fileSize;
}

uint64_t OwnDataEnd(const unsigned char* headers, size_t n, uint64_t fileSize) {
  SecurityEntry entry;
  if (!ReadSecurityEntry(headers, n, &entry) || !NamesCertificateTable(entry, fileSize)) return fileSize;
  return entry.tableStart;
}

bool BeginsWithSignature(const unsigned char* head, uint32_t tableSize) {
  const uint32_t length = Get32(head);
  return Get16(head + 4) == kCertificateRevision2 && Get16(head + 6) == kCertificateSignedData &&
         length > kCertificateHeaderSize && length <= tableSize;
}

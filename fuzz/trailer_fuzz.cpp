// Any 16 bytes as a payload trailer: the parse equals a plain reference
// reading, and the chunk rule never passes trailer bytes on. The bytes after
// them are PE headers, raw or as patches to a well-formed image's headers:
// the file's own data never ends past the file, ends early only where a
// certificate table behind the image reaches the file's end, and no header
// field makes the rule read outside the headers it was given.
//
// Input: trailer (16) | file size (4) | chunk length (4) | mode (1) | rest.
// Mode bit 0 clear: the rest are the headers. Set: the rest is the number of
// header bytes given (2), then 6-byte patches (offset 2, value 4) to the
// headers of a PE32 (bit 1 clear) or PE32+ image.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "container/certificate_table.h"
#include "container/payload_trailer.h"

namespace {
int64_t Reference(const unsigned char* p) {
  size_t i = 0;
  while (i < 16 && (p[i] == ' ' || (p[i] >= 9 && p[i] <= 13))) ++i;
  int sign = 1;
  if (i < 16 && (p[i] == '+' || p[i] == '-')) sign = p[i++] == '-' ? -1 : 1;
  long double v = 0;
  for (; i < 16 && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  v *= sign;
  if (v > 2147483647.0L) return 2147483647;
  if (v < -2147483648.0L) return -2147483648LL;
  return static_cast<int64_t>(v);
}

uint32_t Get32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Headers of an image with 0x400 bytes of headers and two sections whose data
// ends at 0x1600; the Security entry is cleared.
std::vector<unsigned char> WellFormedHeaders(bool plus) {
  std::vector<unsigned char> b(0x400);
  const size_t pe = 0x80, optional = pe + 24, directory = plus ? 112 : 96;
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3c, pe);
  Put32(b, pe, 0x4550);
  Put32(b, pe + 4, (2u << 16) | (plus ? 0x8664 : 0x14c));
  Put32(b, pe + 20, static_cast<uint32_t>(directory + 128));
  Put32(b, optional, plus ? 0x20b : 0x10b);
  Put32(b, optional + 60, 0x400);
  Put32(b, optional + directory - 4, 16);
  const size_t sections = optional + directory + 128;
  Put32(b, sections + 16, 0x1000);
  Put32(b, sections + 20, 0x400);
  Put32(b, sections + 40 + 16, 0x200);
  Put32(b, sections + 40 + 20, 0x1400);
  return b;
}

void CheckOwnDataEnd(const unsigned char* headers, size_t n, uint32_t fileSize, int32_t offset, uint32_t chunk) {
  const uint64_t end = OwnDataEnd(headers, n, fileSize);
  if (end > fileSize) std::abort();
  SecurityEntry e;
  const bool read = ReadSecurityEntry(headers, n, &e);
  if (read && (e.entryOffset + 8 > n || e.imageEnd < e.entryOffset + 8)) std::abort();
  const bool wellPlaced = read && e.tableStart != 0 && e.tableSize != 0 && e.tableStart >= e.imageEnd &&
                          uint64_t{e.tableStart} + e.tableSize == fileSize;
  if (wellPlaced ? end != e.tableStart : end != fileSize) std::abort();
  // No archive byte at or behind the trailer before the table.
  const uint32_t keep = ArchiveBytesInChunk(offset, chunk, end);
  if (keep > 0 && (offset < 0 || int64_t{offset} + keep > static_cast<int64_t>(end) - 16)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<unsigned char, kTrailerSize> trailer{};
  std::memcpy(trailer.data(), data, size < kTrailerSize ? size : kTrailerSize);
  const int32_t offset = ParsePayloadOffset(trailer);
  if (offset != Reference(trailer.data())) std::abort();
  if (size < kTrailerSize + 8) return 0;
  const uint32_t fileSize = Get32(data + kTrailerSize);
  const uint32_t n = Get32(data + kTrailerSize + 4) % 10001;
  const uint32_t keep = ArchiveBytesInChunk(offset, n, fileSize);
  if (keep > n) std::abort();
  if (keep > 0 && (offset < 0 || int64_t{offset} + keep > int64_t{fileSize} - 16)) std::abort();

  if (size < kTrailerSize + 9) return 0;
  const uint8_t mode = data[kTrailerSize + 8];
  const uint8_t* rest = data + kTrailerSize + 9;
  const size_t restSize = size - kTrailerSize - 9;
  if (!(mode & 1)) {
    CheckOwnDataEnd(rest, restSize, fileSize, offset, n);  // exactly the fuzzer's bytes
    return 0;
  }
  if (restSize < 2) return 0;
  std::vector<unsigned char> headers = WellFormedHeaders(mode & 2);
  for (size_t at = 2; at + 6 <= restSize; at += 6) {
    Put32(headers, (rest[at] | rest[at + 1] << 8) % headers.size(), Get32(rest + at + 2));
  }
  // A fresh copy of exactly the given length, so that overreads are caught.
  const std::vector<unsigned char> given(headers.begin(), headers.begin() + (rest[0] | rest[1] << 8) % (headers.size() + 1));
  CheckOwnDataEnd(given.data(), given.size(), fileSize, offset, n);
  return 0;
}

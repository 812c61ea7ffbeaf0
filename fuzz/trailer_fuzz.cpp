// Any 16 bytes as a payload trailer: the parse equals a plain reference
// reading, and the chunk rule never passes trailer bytes on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<unsigned char, kTrailerSize> trailer{};
  std::memcpy(trailer.data(), data, size < kTrailerSize ? size : kTrailerSize);
  const int32_t offset = ParsePayloadOffset(trailer);
  if (offset != Reference(trailer.data())) std::abort();
  if (size >= kTrailerSize + 8) {
    uint32_t fileSize, n;
    std::memcpy(&fileSize, data + kTrailerSize, 4);
    std::memcpy(&n, data + kTrailerSize + 4, 4);
    n %= 10001;
    const uint32_t keep = ArchiveBytesInChunk(offset, n, fileSize);
    if (keep > n) std::abort();
    if (keep > 0 && (offset < 0 || int64_t{offset} + keep > int64_t{fileSize} - 16)) std::abort();
  }
  return 0;
}

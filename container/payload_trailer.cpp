/*
 * Converts between an archive offset and the text trailer that names it, and keeps trailer bytes
 * out of the archive data. The formatter's output reads back unchanged through the parser up to
 * 2147483647; a larger offset is written in full but comes back clamped to that value.
 */
#include "container/payload_trailer.h"

#include <limits>

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t ParsePayloadOffset(const std::array<unsigned char, kTrailerSize>& trailer) {
  size_t i = 0;
  while (i < trailer.size() && IsSpace(trailer[i])) ++i;
  bool negative = false;
  if (i < trailer.size() && (trailer[i] == '+' || trailer[i] == '-')) {
    negative = trailer[i] == '-';
    ++i;
  }
  // 16 digits at most fit in 64 bits; the clamp below brings them to 32.
  int64_t value = 0;
  // The NUL that the formatter puts after its digits ends this loop, as any other non-digit would.
  for (; i < trailer.size() && IsDigit(trailer[i]); ++i) value = value * 10 + (trailer[i] - '0');
  if (negative) value = -value;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  if (value > kMax) return static_cast<int32_t>(kMax);
  if (value < kMin) return static_cast<int32_t>(kMin);
  return static_cast<int32_t>(value);
}

std::array<unsigned char, kTrailerSize> FormatPayloadTrailer(uint64_t offset) {
  std::array<unsigned char, kTrailerSize> trailer{};
  // Filled from the right, so 1234 puts "4" at index 14 and "1" at index 11, and the indexes
  // before them get "0".
  for (size_t i = kTrailerDigits; i-- > 0;) {
    trailer[i] = static_cast<unsigned char>('0' + offset % 10);
    offset /= 10;
  }
  trailer[kTrailerDigits] = 0;
  return trailer;
}

uint32_t ArchiveBytesInChunk(int64_t position, uint32_t n, uint64_t fileSize) {
  const int64_t trailerStart = fileSize >= kTrailerSize ? static_cast<int64_t>(fileSize - kTrailerSize) : 0;
  if (position < 0 || position >= trailerStart) return 0;
  // In a file of 100 bytes the trailer starts at 84: 16 bytes read at 80 count as 4, and a read at
  // 84 as none.
  const int64_t before = trailerStart - position;
  return before < int64_t{n} ? static_cast<uint32_t>(before) : n;
}

#pragma once
// The 16-byte payload trailer at the end of a container file and the rule for
// which bytes of the container belong to the archive (no Windows calls).

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kTrailerSize = 16;
constexpr size_t kTrailerDigits = 15;

// Reads the archive offset from the trailer bytes, and from nothing else:
// leading white space, an optional "+" or "-", then decimal digits up to the
// first byte that is not one. No digits give 0; the value is clamped to the
// range of a signed 32-bit number.
int32_t ParsePayloadOffset(const std::array<unsigned char, kTrailerSize>& trailer);

// The trailer that names `offset`: 15 ASCII digits padded on the left with
// "0", then a NUL. Offsets above 999999999999999 do not fit; the offset is
// the program image's length, far below that.
std::array<unsigned char, kTrailerSize> FormatPayloadTrailer(uint64_t offset);

// How many of the n bytes read from the container at `position` lie before
// the trailer of a container of `fileSize` bytes and so belong to the archive.
// A container shorter than the trailer has no archive bytes, and no bytes
// lie before the file's start.
uint32_t ArchiveBytesInChunk(int64_t position, uint32_t n, uint64_t fileSize);

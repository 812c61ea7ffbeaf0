#pragma once
// Makes the data of a delta entry (container/delta_format.h) from a base and
// the file that replaces it, both in memory. No Windows calls.
//
// Memory: both files, plus what Zstandard needs to match one chunk against
// its part of the base (several times that part at the strong level), so
// deltas of large files are made by a 64-bit build of the pack tool.

#include <cstddef>
#include <cstdint>
#include <string>

#include "container/delta_format.h"

struct DeltaInput {
  const unsigned char* base = nullptr;
  uint64_t baseSize = 0;
  Sha256Digest baseHash{};
  const unsigned char* file = nullptr;
  uint64_t fileSize = 0;
  Sha256Digest fileHash{};
  int level = 0;  // 0: DeltaLevel's for each chunk; a test may fix a fast one
};

// The Zstandard level of a chunk whose part of the base and own bytes span
// `span` bytes: the command line's strongest regular one (19) up to
// kDeltaStrongSpan, a lazy one (12) above. Level 19's match finder reaches
// about 64 MiB back: with a longer prefix it takes over a minute a chunk and
// still misses much of what long-distance matching finds at 12 in 2 seconds.
constexpr uint64_t kDeltaStrongSpan = 64u << 20;
constexpr int kDeltaStrongLevel = 19;
constexpr int kDeltaWideLevel = 12;
int DeltaLevel(uint64_t span);

// The delta's bytes; false when the compressor fails or a size is above
// kDeltaFileMax.
bool MakeDelta(const DeltaInput& input, std::string* delta);

// The part of the base that the chunk of the file at [offset, offset +
// length) draws on: all of a base up to kDeltaWholeBase, else a span around
// the place where the chunk's bytes lie in proportion.
constexpr uint64_t kDeltaWholeBase = 128u << 20;
void DeltaBasePart(uint64_t baseSize, uint64_t fileSize, uint64_t offset, uint64_t length, uint64_t* partOffset,
                   uint64_t* partLength);

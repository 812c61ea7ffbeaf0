#pragma once
// Makes the data of a delta entry (container/delta_format.h) from a base and
// the file that replaces it, both in memory. No Windows calls.
//
// Each chunk of the file is one Zstandard frame at a strong level with
// long-distance matching, against a part of the base of at most
// kDeltaPartMax bytes: where the chunk's bytes lie in the base. The chunks
// are made side by side, one worker each (the frames are the same whatever
// the number of workers). Memory: both files, plus about 100 MB a worker, so
// deltas of large files are made by a 64-bit build of the pack tool.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "container/delta_format.h"

struct DeltaInput {
  const unsigned char* base = nullptr;
  uint64_t baseSize = 0;
  Sha256Digest baseHash{};
  const unsigned char* file = nullptr;
  uint64_t fileSize = 0;
  Sha256Digest fileHash{};
  int level = 0;         // 0: DeltaLevel's; a test may fix a fast one
  unsigned workers = 0;  // 0: PackWorkers()
};

// The most of the base that one chunk draws on. Above about 64 MiB of part
// and chunk together, the strong levels with long-distance matching miss
// most matches (a chunk with scattered edits against 128 MiB of its base:
// 12.5 MB at level 19, 6.7 KB at level 12), and the time to take in a part
// grows with it: every chunk takes in its own. 24 MiB leaves 4 MiB on each
// side of a chunk's bytes, for what moved.
constexpr uint64_t kDeltaPartMax = 24u << 20;
// The level of a chunk: the command line's strongest regular one (19) with
// a whole base, the next (18) with a part of one, which takes in each part
// in about three quarters of the time and made deltas 1 % larger (the
// releases of a 110 MiB program: 9.31 against 9.20 MB, both far below the
// command line's 12.04 MB). Their match finders are what make the deltas of
// programs small; long-distance matching finds what lies further back.
constexpr int kDeltaLevel = 19;
constexpr int kDeltaPartLevel = 18;
int DeltaLevel(uint64_t baseSize);

// The delta's bytes; false when the compressor fails or a size is above
// kDeltaFileMax. `spare`, when given, is called once, on one of the
// delta's threads, as soon as one of the processors it was given has
// nothing left to do: at once when the file has fewer chunks than workers,
// else when the first worker finds no chunk left (not at all when a size is
// above kDeltaFileMax). It hands that processor on: it must return at once.
bool MakeDelta(const DeltaInput& input, std::string* delta, const std::function<void()>& spare = {});
// The threads that MakeDelta makes a file's delta on: one a chunk, at most
// `workers` (0: PackWorkers()).
unsigned DeltaWorkers(uint64_t fileSize, unsigned workers = 0);

// Where a run of bytes lies in the base, by samples: places picked by the
// bytes before them alone (a rolling hash over 64 bytes), so that the same
// bytes give the same samples in the base and in the file, wherever they
// lie.
class DeltaBaseIndex {
 public:
  DeltaBaseIndex(const unsigned char* base, uint64_t size);
  // The base positions of the samples of bytes[0, n), ascending. A sample
  // that the base holds in more than kRepeatsMax places tells nothing and is
  // left out.
  std::vector<uint64_t> Find(const unsigned char* bytes, size_t n) const;
  static constexpr size_t kRepeatsMax = 8;

 private:
  std::vector<std::pair<uint64_t, uint64_t>> samples_;  // (hash, position), by hash
};

// The part of the base that the chunk of the file at [offset, offset +
// length) draws on: all of a base up to kDeltaPartMax; else kDeltaPartMax
// bytes centred on the middle sample of the densest kDeltaPartMax of
// `found` (the base positions of the chunk's samples, ascending), or, when
// nothing was found, on the place where the chunk's middle would lie if the
// file grew or shrank evenly.
void DeltaBasePart(uint64_t baseSize, uint64_t fileSize, uint64_t offset, uint64_t length,
                   const std::vector<uint64_t>& found, uint64_t* partOffset, uint64_t* partLength);

#pragma once
// Which product files a patch carries as deltas against the files that the
// accepted version installed (the base folder), and their delta data.

#include <cstdint>
#include <string>

#include "container/delta_format.h"
#include "tools/pack/methods.h"

struct DeltaChoice {
  bool useDelta = false;
  std::string delta;            // the entry's data when useDelta
  uint32_t crc = 0;             // of the file
  uint64_t size = 0;            // of the file
  uint64_t compressedSize = 0;  // of the file carried whole; a lower bound when compressedPartly
  bool compressedPartly = false;  // its compression stopped once it had made more than the delta
  uint64_t deltaSize = 0;       // of its delta, used or not (0: none made)
  std::wstring note;            // why it stays whole, when that is worth saying
};

// A file with a base at the same place is carried as a delta when the delta
// is smaller than the file compressed as the patch's other files are; files
// larger than kDeltaFileMax, or with such a base, stay whole. The file's
// compression stops once it has made more than the delta: all that the
// choice needs. `setMember`: the delta is kept whatever its size and the
// file is not compressed (a delta set weighs the file against all of its
// deltas with WeighWhole). Empty text, or what could not be read.
std::wstring ChooseDelta(const std::wstring& file, const std::wstring& base, const Compression& compression,
                         DeltaChoice* choice, bool setMember = false);
// Sets choice->compressedSize, compressedPartly and useDelta for a delta of
// choice->deltaSize bytes (a delta set's), and drops the delta when it is
// not used. Empty text, or what could not be read.
std::wstring WeighWhole(const std::wstring& file, const Compression& compression, DeltaChoice* choice);

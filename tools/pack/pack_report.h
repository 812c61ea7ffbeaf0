#pragma once
// What the pack tool says of its work: a progress line as each file is
// begun, and at the end a table of what became of every file, with totals.
// No Windows calls.

#include <cstdint>
#include <string>
#include <vector>

// How a file went into the archive.
enum class PackedAs {
  kDelta,     // as a delta against its base
  kWhole,     // compressed
  kStored,    // as it is: compression made it no smaller
  kLeftOut,   // not carried: equal to its base
};

struct PackRow {
  std::wstring name;  // the entry's name
  PackedAs as = PackedAs::kWhole;
  uint64_t size = 0;    // of the file
  uint64_t packed = 0;  // what its entry's data takes in the archive
  std::wstring why;
};

// "packing 3 of 7: AP1/QX-Folder/a.dll, 9,432,100 bytes (12,000,000 of
// 30,000,000 bytes done)"
std::wstring ProgressLine(size_t index, size_t count, const std::wstring& name, uint64_t size, uint64_t done,
                          uint64_t total);

// Why a file went as a delta (`set`: a set of deltas, one per distinct
// base): "smaller than the file compressed (N bytes)". When that
// compression stopped once it had made more than the delta (`partly`), N is
// what it had made by then, and the text says "at least N bytes".
std::wstring DeltaWhy(bool set, uint64_t compressedSize, bool partly);

// The table's lines: a heading, a line per file, and the totals.
std::vector<std::wstring> PackTable(const std::vector<PackRow>& rows);

// 9432100 as "9,432,100".
std::wstring GroupedNumber(uint64_t n);

#pragma once
// Compresses one file's bytes for its ZIP entry, piece by piece: deflate
// (method 8), Zstandard (method 93, one frame) or none (stored, method 0). Each writes what it makes
// through the given callback.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/pack/methods.h"

class EntryEncoder {
 public:
  // Takes a piece of output; returns an empty text, else what went wrong.
  using Emit = std::function<std::wstring(const unsigned char* bytes, size_t n)>;

  virtual ~EntryEncoder() = default;
  // Compresses n bytes; `last` ends the data (n may then be 0). Returns an
  // empty text, else what went wrong.
  virtual std::wstring Encode(const unsigned char* bytes, size_t n, bool last, const Emit& emit) = 0;
};

// An encoder for one entry of `size` bytes; null when it cannot be made.
// `oneThread`: Zstandard compresses on the calling thread alone and hands
// on its output block by block, not job by job (its frame may then differ
// from the one made on workers by a few bytes); for a size that may stop
// early.
std::unique_ptr<EntryEncoder> MakeEntryEncoder(const Compression& compression, uint64_t size, bool oneThread = false);

#pragma once
// One step of turning an entry's compressed data back into its bytes, the
// same for every compression method the reader takes, so that one loop
// reads, checks and passes on the data of each. No Windows calls.

#include <cstddef>

class EntryDecoder {
 public:
  enum class Step {
    kMore,     // more input or output room needed
    kEnd,      // the compressed stream ended
    kDamaged,  // the compressed data cannot be decoded
  };
  virtual ~EntryDecoder() = default;
  // Decodes from [*in, *in + *inLeft) into out (outSize bytes), moves *in and
  // *inLeft past what it took and sets *produced to the bytes written.
  virtual Step Decode(const unsigned char** in, size_t* inLeft, unsigned char* out, size_t outSize,
                      size_t* produced) = 0;
};

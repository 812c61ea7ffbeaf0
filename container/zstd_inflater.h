#pragma once
// Decodes the data of a Zstandard entry (ZIP method 93): one frame, read
// step by step. No Windows calls.
//
// The frame's window is bounded by kMaxWindowLog (8 MiB, the window of the
// pack tool's highest level): a frame that asks for more is refused as
// damaged before anything is allocated for it, so that a hostile archive
// cannot make the 32-bit program reserve gigabytes. Memory: the window (at
// most 8 MiB, less for an entry whose frame says it is smaller) and about
// 200 KiB of decoder state, kept for the next entry.

#include "container/entry_decoder.h"

struct ZSTD_DCtx_s;

class ZstdInflater : public EntryDecoder {
 public:
#ifndef TESSARA_FUZZ_SIZES
  static constexpr int kMaxWindowLog = 23;
#else
  // The fuzz build: a window that no input of the fuzzer's sizes needs more
  // than, so that no input makes megabytes be reserved.
  static constexpr int kMaxWindowLog = 17;
#endif

  ZstdInflater();
  ~ZstdInflater() override;
  ZstdInflater(const ZstdInflater&) = delete;
  ZstdInflater& operator=(const ZstdInflater&) = delete;

  // False when the decoder could not be made (out of memory).
  bool ok() const { return context_ != nullptr; }
  // Forgets any frame begun, for the next entry.
  void Restart();
  Step Decode(const unsigned char** in, size_t* inLeft, unsigned char* out, size_t outSize,
              size_t* produced) override;

 private:
  ZSTD_DCtx_s* context_;
};

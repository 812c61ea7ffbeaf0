#pragma once
// Decodes the data of a deflated entry (ZIP method 8): raw deflate, no zlib
// header, through zlib. No Windows calls. Memory: zlib's 32 KiB window and
// state, kept from one entry to the next.

#include <zlib.h>

#include "container/entry_decoder.h"

class DeflateInflater : public EntryDecoder {
 public:
  DeflateInflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~DeflateInflater() override {
    if (ok_) inflateEnd(&stream_);
  }
  DeflateInflater(const DeflateInflater&) = delete;
  DeflateInflater& operator=(const DeflateInflater&) = delete;

  bool ok() const { return ok_; }
  // Forgets the stream begun, for the next entry; the memory stays.
  void Restart() { inflateReset(&stream_); }
  Step Decode(const unsigned char** in, size_t* inLeft, unsigned char* out, size_t outSize,
              size_t* produced) override;

 private:
  z_stream stream_{};
  bool ok_ = false;
};

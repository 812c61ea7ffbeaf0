/*
 * Runs one step of zlib's raw inflate over the caller's buffers and moves the input position past
 * what was consumed, so that the next call resumes there.
 */
#include "container/deflate_inflater.h"

EntryDecoder::Step DeflateInflater::Decode(const unsigned char** in, size_t* inLeft, unsigned char* out,
                                           size_t outSize, size_t* produced) {
  // The reader's buffers are far below 4 GiB: zlib's 32-bit counts hold them.
  stream_.next_in = const_cast<unsigned char*>(*in);
  stream_.avail_in = static_cast<uInt>(*inLeft);
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(outSize);
  const int status = inflate(&stream_, Z_NO_FLUSH);
  *produced = outSize - stream_.avail_out;
  *in += *inLeft - stream_.avail_in;
  *inLeft = stream_.avail_in;
  if (status == Z_STREAM_END) return Step::kEnd;
  // Z_BUF_ERROR, which zlib returns when no progress was possible, counts as damage too.
  return status == Z_OK ? Step::kMore : Step::kDamaged;
}

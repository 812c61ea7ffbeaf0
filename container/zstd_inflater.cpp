#include "container/zstd_inflater.h"

#include <zstd.h>

ZstdInflater::ZstdInflater() : context_(ZSTD_createDCtx()) {
  if (context_ != nullptr && ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kMaxWindowLog))) {
    ZSTD_freeDCtx(context_);
    context_ = nullptr;
  }
}

ZstdInflater::~ZstdInflater() { ZSTD_freeDCtx(context_); }

void ZstdInflater::Restart() {
  // The session only: the window bound stays set.
  ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
}

EntryDecoder::Step ZstdInflater::Decode(const unsigned char** in, size_t* inLeft, unsigned char* out,
                                        size_t outSize, size_t* produced) {
  ZSTD_inBuffer input{*in, *inLeft, 0};
  ZSTD_outBuffer output{out, outSize, 0};
  const size_t status = ZSTD_decompressStream(context_, &output, &input);
  *in += input.pos;
  *inLeft -= input.pos;
  *produced = output.pos;
  if (ZSTD_isError(status)) return Step::kDamaged;
  // 0: the frame is complete and all of it has been written out.
  return status == 0 ? Step::kEnd : Step::kMore;
}

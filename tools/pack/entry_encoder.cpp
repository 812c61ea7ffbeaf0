#include "tools/pack/entry_encoder.h"

#include <zlib.h>
#include <zstd.h>

#include "container/zip_records.h"
#include "container/zstd_inflater.h"
#include "tools/pack/pack_workers.h"

namespace {

constexpr size_t kBufferSize = 65536;

class DeflateEncoder : public EntryEncoder {
 public:
  explicit DeflateEncoder(int level) : output_(new unsigned char[kBufferSize]) {
    ok_ = deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~DeflateEncoder() override {
    if (ok_) deflateEnd(&z_);
  }
  DeflateEncoder(const DeflateEncoder&) = delete;
  DeflateEncoder& operator=(const DeflateEncoder&) = delete;
  bool ok() const { return ok_; }

  std::wstring Encode(const unsigned char* bytes, size_t n, bool last, const Emit& emit) override {
    z_.next_in = const_cast<unsigned char*>(bytes);
    z_.avail_in = static_cast<uInt>(n);
    do {
      z_.next_out = output_.get();
      z_.avail_out = kBufferSize;
      if (deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) return L"compressor failed";
      const std::wstring error = emit(output_.get(), kBufferSize - z_.avail_out);
      if (!error.empty()) return error;
    } while (z_.avail_out == 0);
    return {};
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  std::unique_ptr<unsigned char[]> output_;
};

class ZstdEncoder : public EntryEncoder {
 public:
  ZstdEncoder(int level, uint64_t size, bool oneThread)
      : context_(ZSTD_createCCtx()), output_(new unsigned char[kBufferSize]) {
    // The entry's CRC-32 checks the data: no checksum of the frame's own.
    // The size in the frame lets the reader take a window no larger than
    // the file; the window never passes the reader's bound, whatever the
    // level.
    ok_ = context_ != nullptr && !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, level)) &&
          !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 0)) &&
          !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context_, size)) && CapWindow(level);
    // A file above 512 KiB (the library's smallest job) is
    // compressed in jobs on every worker; the frame is the same whatever
    // their number, so a patch does not depend on the machine that packed
    // it. A smaller one is compressed on this thread, as before. A library
    // built without threads refuses workers and compresses here.
    if (ok_ && !oneThread) ZSTD_CCtx_setParameter(context_, ZSTD_c_nbWorkers, static_cast<int>(PackWorkers()));
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(context_); }
  ZstdEncoder(const ZstdEncoder&) = delete;
  ZstdEncoder& operator=(const ZstdEncoder&) = delete;
  bool ok() const { return ok_; }

  std::wstring Encode(const unsigned char* bytes, size_t n, bool last, const Emit& emit) override {
    ZSTD_inBuffer in{bytes, n, 0};
    for (;;) {
      ZSTD_outBuffer out{output_.get(), kBufferSize, 0};
      const size_t left = ZSTD_compressStream2(context_, &out, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(left)) return L"compressor failed: " + Widen(ZSTD_getErrorName(left));
      const std::wstring error = emit(output_.get(), out.pos);
      if (!error.empty()) return error;
      // Done with this piece once all input is taken (and, at the end, the
      // frame is complete).
      if (last ? left == 0 : in.pos == in.size) return {};
    }
  }

 private:
  // Levels 20 to 22 ask for windows of 32 to 128 MiB; up to 19 they stay
  // within 8 MiB. (For a small file the library shrinks the window to it.)
  bool CapWindow(int level) {
    if (level <= 19) return true;
    return !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_windowLog, ZstdInflater::kMaxWindowLog));
  }
  static std::wstring Widen(const char* s) {
    std::wstring out;
    for (; *s != '\0'; ++s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*s)));
    return out;
  }

  ZSTD_CCtx* context_;
  bool ok_ = false;
  std::unique_ptr<unsigned char[]> output_;
};

// Method 0: the bytes as they are.
class StoredEncoder : public EntryEncoder {
 public:
  std::wstring Encode(const unsigned char* bytes, size_t n, bool, const Emit& emit) override {
    return n == 0 ? std::wstring() : emit(bytes, n);
  }
};

}  // namespace

std::unique_ptr<EntryEncoder> MakeEntryEncoder(const Compression& compression, uint64_t size, bool oneThread) {
  if (compression.method == kMethodStored) return std::make_unique<StoredEncoder>();
  if (compression.method == kMethodZstd) {
    auto encoder = std::make_unique<ZstdEncoder>(compression.level, size, oneThread);
    if (encoder->ok()) return encoder;
  } else if (compression.method == kMethodDeflate) {
    auto encoder = std::make_unique<DeflateEncoder>(compression.level);
    if (encoder->ok()) return encoder;
  }
  return nullptr;
}

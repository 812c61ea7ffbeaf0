/*
 * Encodes and parses the fixed-size delta headers and rebuilds a file from a delta fed in pieces
 * of any size. Feed drives a state machine: it gathers a delta header, then by turns a chunk
 * header and that chunk's Zstandard frame, with headerRead_ and inFrame_ picking the next step. A
 * chunk reaches the sink only once its frame has decoded to exactly the stated length. The first
 * failure sticks in status_, and Finish must follow the last piece, since Feed does not report
 * completion.
 */
#include "container/delta_format.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_d_stableOutBuffer
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "container/little_endian.h"

namespace {

constexpr char kMagic[4] = {'T', 'Q', 'D', '1'};

}  // namespace

std::wstring DigestText(const Sha256Digest& digest) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (unsigned char c : digest) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::string EncodeDeltaHeader(const DeltaHeader& h) {
  unsigned char b[kDeltaHeaderSize];
  std::memcpy(b, kMagic, 4);
  Put64(b + 4, h.baseSize);
  std::memcpy(b + 12, h.baseHash.data(), 32);
  Put64(b + 44, h.resultSize);
  std::memcpy(b + 52, h.resultHash.data(), 32);
  Put32(b + 84, h.chunks);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

bool ParseDeltaHeader(const unsigned char* b, DeltaHeader* h) {
  if (std::memcmp(b, kMagic, 4) != 0) return false;
  h->baseSize = Get64(b + 4);
  std::memcpy(h->baseHash.data(), b + 12, 32);
  h->resultSize = Get64(b + 44);
  std::memcpy(h->resultHash.data(), b + 52, 32);
  h->chunks = Get32(b + 84);
  // A chunk makes at least one byte, so a count above the result size can never be met; an empty
  // result has no chunks.
  return h->resultSize <= kDeltaFileMax && h->chunks <= h->resultSize;
}

std::string EncodeDeltaChunk(const DeltaChunk& c) {
  unsigned char b[kDeltaChunkHeaderSize];
  Put32(b, c.resultBytes);
  Put64(b + 4, c.baseOffset);
  Put64(b + 12, c.baseLength);
  Put32(b + 20, c.frameLength);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

DeltaChunk ParseDeltaChunk(const unsigned char* b) {
  DeltaChunk c;
  c.resultBytes = Get32(b);
  c.baseOffset = Get64(b + 4);
  c.baseLength = Get64(b + 12);
  c.frameLength = Get32(b + 20);
  return c;
}

// The Zstandard decoder. It writes straight into the chunk's buffer
// (stable output), so it keeps no window of its own: the window is the base
// part given as prefix and the chunk made so far.
struct DeltaApplier::Decoder {
  Decoder() : context(ZSTD_createDCtx()) {
    // The raised window limit admits frames whose windows exceed zstd's default limit. Stable
    // output obliges each call for a frame to pass the same buffer, with pos where the last call
    // left it; chunkFilled_ carries that position between pieces.
    ok = context != nullptr &&
         !ZSTD_isError(ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX)) &&
         !ZSTD_isError(ZSTD_DCtx_setParameter(context, ZSTD_d_stableOutBuffer, 1));
  }
  ~Decoder() { ZSTD_freeDCtx(context); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ZSTD_DCtx* context;
  bool ok = false;
};

DeltaApplier::DeltaApplier(const unsigned char* base, uint64_t baseSize, BaseCheck& check, ByteSink& out, bool set)
    : base_(base), baseSize_(baseSize), set_(set), check_(check), out_(out) {}
DeltaApplier::~DeltaApplier() = default;

DeltaStatus DeltaApplier::Feed(const unsigned char* data, size_t n) {
  while (status_ == DeltaStatus::kMore && n > 0) {
    if (inFrame_) {
      TakeFrame(&data, &n);
      continue;
    }
    if (headerRead_ && chunksDone_ == header_.chunks) {
      // More bytes after the last chunk are legal only in a set, and only when the finished member
      // made its whole stated size.
      if (!set_ || produced_ != header_.resultSize) return Fail(DeltaStatus::kDamaged);  // bytes behind the end
      headerRead_ = false;  // the set's next member
      chunksDone_ = 0;
      produced_ = 0;
    }
    // A header may arrive split: with 10 of a chunk header's 24 bytes pending, 14 more are wanted,
    // and a shorter piece waits in pending_.
    const size_t want = (headerRead_ ? kDeltaChunkHeaderSize : kDeltaHeaderSize) - pending_.size();
    const size_t take = std::min(want, n);
    pending_.append(reinterpret_cast<const char*>(data), take);
    data += take;
    n -= take;
    if (take < want) break;
    if (headerRead_) {
      TakeChunkHeader();
    } else {
      TakeHeader();
    }
  }
  return status_;
}

DeltaStatus DeltaApplier::TakeHeader() {
  const bool parsed = ParseDeltaHeader(reinterpret_cast<const unsigned char*>(pending_.data()), &header_);
  pending_.clear();
  headerRead_ = true;
  if (!parsed) return Fail(DeltaStatus::kDamaged);
  if (!anyHeader_) firstHeader_ = header_;
  anyHeader_ = true;
  // Cleared for each member, so that those after the chosen one are read through without asking
  // the check again.
  applying_ = false;
  if (chosen_) return status_;  // a member before it was applied
  // The equal size matters beyond identity: chunk ranges are later tested against
  // header_.baseSize, which must then be the length of the memory at base_.
  applying_ = check_.Accept(header_) && header_.baseSize == baseSize_;
  if (!applying_) {
    refusedBases_.push_back(header_.baseHash);
    return set_ ? status_ : Fail(DeltaStatus::kBaseRefused);
  }
  chosen_ = true;
  chosenHeader_ = header_;
  return status_;
}

DeltaStatus DeltaApplier::TakeChunkHeader() {
  chunk_ = ParseDeltaChunk(reinterpret_cast<const unsigned char*>(pending_.data()));
  pending_.clear();
  // The bounds subtract instead of adding, so no sum can wrap: with a base of 100 bytes and an
  // offset of 60, a length of 40 passes and 41 fails.
  if (chunk_.resultBytes == 0 || chunk_.resultBytes > kDeltaChunkMax ||
      chunk_.resultBytes > header_.resultSize - produced_ || chunk_.baseOffset > header_.baseSize ||
      chunk_.baseLength > header_.baseSize - chunk_.baseOffset || chunk_.frameLength == 0) {
    return Fail(DeltaStatus::kDamaged);
  }
  frameLeft_ = chunk_.frameLength;
  chunkFilled_ = 0;
  inFrame_ = true;
  if (!applying_) return status_;  // read through: its frame is skipped
  if (!decoder_) decoder_ = std::make_unique<Decoder>();
  if (!decoder_->ok) return Fail(DeltaStatus::kDamaged);
  if (chunkCapacity_ < chunk_.resultBytes) {
    chunkBuffer_.reset();  // the old one goes before the new one comes
    chunkBuffer_.reset(new unsigned char[chunk_.resultBytes]);
    chunkCapacity_ = chunk_.resultBytes;
  }
  ZSTD_DCtx* d = decoder_->context;
  const void* prefix = chunk_.baseLength > 0 ? base_ + chunk_.baseOffset : nullptr;
  // zstd uses a prefix for one frame only, so it is set anew for each chunk, after the reset has
  // dropped any unfinished session.
  if (ZSTD_isError(ZSTD_DCtx_reset(d, ZSTD_reset_session_only)) ||
      ZSTD_isError(ZSTD_DCtx_refPrefix(d, prefix, static_cast<size_t>(chunk_.baseLength)))) {
    return Fail(DeltaStatus::kDamaged);
  }
  return status_;
}

DeltaStatus DeltaApplier::TakeFrame(const unsigned char** data, size_t* n) {
  const size_t take = std::min<size_t>(*n, frameLeft_);
  if (!applying_) {
    *data += take;
    *n -= take;
    frameLeft_ -= static_cast<uint32_t>(take);
    if (frameLeft_ == 0) {
      // A skipped chunk counts with the size it states, so that the size and count checks work for
      // unapplied members as well.
      produced_ += chunk_.resultBytes;
      ++chunksDone_;
      inFrame_ = false;
    }
    return status_;
  }
  ZSTD_inBuffer in{*data, take, 0};
  ZSTD_outBuffer out{chunkBuffer_.get(), chunk_.resultBytes, chunkFilled_};
  size_t hint = 1;
  while (in.pos < in.size) {
    const size_t before = in.pos + out.pos;
    hint = ZSTD_decompressStream(decoder_->context, &out, &in);
    if (ZSTD_isError(hint)) return Fail(DeltaStatus::kDamaged);
    // Zero means that the frame is complete and its output fully flushed.
    if (hint == 0) break;
    // Neither side moved, so another round would loop forever.
    if (in.pos + out.pos == before) return Fail(DeltaStatus::kDamaged);
  }
  // A frame that ends before its bytes do is as damaged as one cut short.
  if (hint == 0 && in.pos < in.size) return Fail(DeltaStatus::kDamaged);
  *data += take;
  *n -= take;
  frameLeft_ -= static_cast<uint32_t>(take);
  chunkFilled_ = out.pos;
  if (frameLeft_ > 0) {
    if (hint == 0) return Fail(DeltaStatus::kDamaged);
    return status_;
  }
  if (hint != 0) {  // the last block may still be held back
    ZSTD_inBuffer none{nullptr, 0, 0};
    hint = ZSTD_decompressStream(decoder_->context, &out, &none);
    chunkFilled_ = out.pos;
    if (ZSTD_isError(hint) || hint != 0) return Fail(DeltaStatus::kDamaged);
  }
  if (chunkFilled_ != chunk_.resultBytes) return Fail(DeltaStatus::kDamaged);
  if (!out_.Write(chunkBuffer_.get(), chunkFilled_)) return Fail(DeltaStatus::kSinkFailed);
  produced_ += chunkFilled_;
  ++chunksDone_;
  inFrame_ = false;
  return status_;
}

DeltaStatus DeltaApplier::Finish() {
  if (status_ != DeltaStatus::kMore) return status_;
  // Rejects an end inside a header or a frame, or before the last chunk. In a set this looks at
  // the last member alone, as Feed tested each earlier one before starting the next.
  if (!headerRead_ || inFrame_ || !pending_.empty() || chunksDone_ != header_.chunks ||
      produced_ != header_.resultSize) {
    return Fail(DeltaStatus::kDamaged);
  }
  // A set none of whose members fits the base at hand.
  if (!chosen_) return Fail(DeltaStatus::kBaseRefused);
  return status_ = DeltaStatus::kOk;
}

#pragma once
// A delta entry: a payload file carried as the differences from the file
// that the accepted version installed at the same place (its base). No
// Windows calls.
//
// The entry sits at the file's own path with method kMethodDelta, and its
// CRC-32, size, time and attributes are those of the file made, so a reader
// that does not know the method refuses it. Its data, little-endian:
//
//   "TQD1"                       magic and format version
//   u64 base size, 32 bytes      SHA-256 of the base that it needs
//   u64 result size, 32 bytes    SHA-256 of the file that it makes
//   u32 chunk count
//   per chunk, in the order of the file made:
//     u32 result bytes (1 .. kDeltaChunkMax)
//     u64 base offset, u64 base length: the part of the base it draws on
//     u32 frame length, then one Zstandard frame that makes the chunk with
//         that part of the base as its prefix
//
// Chunks bound the memory of applying a delta: besides the base, only one
// chunk of the result is ever held.
//
// A patch for several released versions carries a file as a delta set
// (kMethodDeltaSet): several such deltas one after another, one per
// distinct base that it may find, and the run applies the one whose base is
// the installed file. A set is a method of its own so that a program that
// knows deltas of one base only refuses it as an unknown method, and an
// entry of one delta stays what it always was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/byte_stream.h"

// A private method number, far from every number that the ZIP format's note
// assigns.
constexpr uint16_t kMethodDelta = 0xD17A;
constexpr uint16_t kMethodDeltaSet = 0xD17B;
inline bool IsDeltaMethod(uint16_t method) { return method == kMethodDelta || method == kMethodDeltaSet; }
constexpr uint32_t kDeltaChunkMax = 16u << 20;
// The largest file that is made or used as a base by a delta.
constexpr uint64_t kDeltaFileMax = uint64_t{512} << 20;

using Sha256Digest = std::array<unsigned char, 32>;
// The digest in lower-case hexadecimal, as records and messages show it.
std::wstring DigestText(const Sha256Digest& digest);

struct DeltaHeader {
  uint64_t baseSize = 0;
  Sha256Digest baseHash{};
  uint64_t resultSize = 0;
  Sha256Digest resultHash{};
  uint32_t chunks = 0;
};
constexpr size_t kDeltaHeaderSize = 4 + 8 + 32 + 8 + 32 + 4;

struct DeltaChunk {
  uint32_t resultBytes = 0;
  uint64_t baseOffset = 0;
  uint64_t baseLength = 0;
  uint32_t frameLength = 0;
};
constexpr size_t kDeltaChunkHeaderSize = 4 + 8 + 8 + 4;

std::string EncodeDeltaHeader(const DeltaHeader& header);
// False when the kDeltaHeaderSize bytes are no delta's header (or one that
// makes a file larger than kDeltaFileMax).
bool ParseDeltaHeader(const unsigned char* bytes, DeltaHeader* header);
std::string EncodeDeltaChunk(const DeltaChunk& chunk);
// The kDeltaChunkHeaderSize bytes of a chunk's header, as they stand; the
// applier checks them against the header and the base.
DeltaChunk ParseDeltaChunk(const unsigned char* bytes);

enum class DeltaStatus {
  kOk,
  kMore,          // fine so far, more data expected
  kDamaged,       // the delta's bytes do not make a file of the promised size
  kBaseRefused,   // the header's base is not the one at hand
  kSinkFailed,
};

// Applies a delta whose bytes arrive in pieces of any size. The base is
// given as memory (mapped, say); the result goes to the sink chunk by chunk.
class DeltaApplier {
 public:
  // Called as each header is read, before anything of its delta is written:
  // whether the base at hand is the one that the header names.
  class BaseCheck {
   public:
    virtual ~BaseCheck() = default;
    virtual bool Accept(const DeltaHeader& header) = 0;
  };

  // `set`: the data is a delta set, of which the first delta whose base
  // the check accepts is applied and the others are read through (their
  // structure checked, their frames skipped); else it is exactly one delta.
  // The check sees each header read until it accepts one.
  DeltaApplier(const unsigned char* base, uint64_t baseSize, BaseCheck& check, ByteSink& out, bool set = false);
  ~DeltaApplier();
  DeltaApplier(const DeltaApplier&) = delete;
  DeltaApplier& operator=(const DeltaApplier&) = delete;

  // kMore while the delta may go on; an error status stays.
  DeltaStatus Feed(const unsigned char* data, size_t n);
  // After the last piece: kOk when the delta was complete and nothing more.
  DeltaStatus Finish();
  // The header of the delta applied; while none is, of the first refused.
  const DeltaHeader& Header() const { return chosen_ ? chosenHeader_ : firstHeader_; }
  // The base hashes of the deltas refused, in their order.
  const std::vector<Sha256Digest>& RefusedBases() const { return refusedBases_; }

 private:
  struct Decoder;
  DeltaStatus Fail(DeltaStatus status) { return status_ = status; }
  DeltaStatus TakeHeader();
  DeltaStatus TakeChunkHeader();
  DeltaStatus TakeFrame(const unsigned char** data, size_t* n);

  const unsigned char* base_;
  uint64_t baseSize_;
  const bool set_;
  // The delta being read: applied, or read through (a set's other members).
  bool applying_ = false;
  bool chosen_ = false;  // a member was applied
  DeltaHeader chosenHeader_;
  DeltaHeader firstHeader_;
  bool anyHeader_ = false;
  std::vector<Sha256Digest> refusedBases_;
  BaseCheck& check_;
  ByteSink& out_;
  std::unique_ptr<Decoder> decoder_;
  DeltaStatus status_ = DeltaStatus::kMore;
  std::string pending_;  // a header being gathered
  bool headerRead_ = false;
  bool inFrame_ = false;
  DeltaHeader header_;
  DeltaChunk chunk_;
  uint32_t chunksDone_ = 0;
  uint64_t produced_ = 0;
  uint32_t frameLeft_ = 0;
  std::unique_ptr<unsigned char[]> chunkBuffer_;
  uint32_t chunkCapacity_ = 0;
  size_t chunkFilled_ = 0;
};

// Hands bytes read (an entry's stored data, say) to an applier; the
// writing fails as soon as the applier has failed.
class DeltaFeed : public ByteSink {
 public:
  explicit DeltaFeed(DeltaApplier& applier) : applier_(applier) {}
  bool Write(const void* data, size_t n) override {
    return applier_.Feed(static_cast<const unsigned char*>(data), n) == DeltaStatus::kMore;
  }

 private:
  DeltaApplier& applier_;
};

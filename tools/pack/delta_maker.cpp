#include "tools/pack/delta_maker.h"

#define ZSTD_STATIC_LINKING_ONLY  // the window sizes
#include <zstd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "tools/pack/pack_workers.h"

namespace {

struct CompressorDeleter {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
using Compressor = std::unique_ptr<ZSTD_CCtx, CompressorDeleter>;

int WindowLogFor(uint64_t span) {
  int log = ZSTD_WINDOWLOG_MIN;
  while (log < ZSTD_WINDOWLOG_MAX_32 && (uint64_t{1} << log) < span) ++log;
  return log;
}

bool SetParameter(ZSTD_CCtx* c, ZSTD_cParameter p, int value) { return !ZSTD_isError(ZSTD_CCtx_setParameter(c, p, value)); }

// The rolling hash of the samples (a gear hash): each byte shifts the hash
// one bit up and adds its own random word, so the top bits depend on the
// last 64 bytes alone.
constexpr std::array<uint64_t, 256> kGear = [] {
  std::array<uint64_t, 256> gear{};
  uint64_t state = 0x7E55A7A5u;
  for (uint64_t& g : gear) {  // splitmix64
    state += 0x9E3779B97F4A7C15u;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    g = z ^ (z >> 31);
  }
  return gear;
}();
constexpr size_t kHashSpan = 64;
// One place in about 4096 is a sample; after one, the next 256 bytes give
// none, so that a long run of one byte gives no flood of samples.
constexpr uint64_t kSampleMask = uint64_t{0xFFF} << 52;
constexpr size_t kSampleGap = 256;

template <typename Take>
void Sample(const unsigned char* bytes, size_t n, Take take) {
  uint64_t hash = 0;
  size_t next = kHashSpan - 1;  // the first place with 64 bytes behind it
  for (size_t i = 0; i < n; ++i) {
    hash = (hash << 1) + kGear[bytes[i]];
    if (i >= next && (hash & kSampleMask) == 0) {
      take(hash, i);
      next = i + kSampleGap;
    }
  }
}

// One chunk of the file: its header and frame.
bool MakeChunk(const DeltaInput& in, const DeltaBaseIndex* index, uint64_t offset, ZSTD_CCtx* c, std::string* out) {
  DeltaChunk chunk;
  chunk.resultBytes = static_cast<uint32_t>(std::min<uint64_t>(kDeltaChunkMax, in.fileSize - offset));
  const std::vector<uint64_t> found =
      index != nullptr ? index->Find(in.file + offset, chunk.resultBytes) : std::vector<uint64_t>();
  DeltaBasePart(in.baseSize, in.fileSize, offset, chunk.resultBytes, found, &chunk.baseOffset, &chunk.baseLength);
  const uint64_t span = chunk.baseLength + chunk.resultBytes;
  if (ZSTD_isError(ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters)) ||
      !SetParameter(c, ZSTD_c_compressionLevel, in.level != 0 ? in.level : DeltaLevel(in.baseSize)) ||
      !SetParameter(c, ZSTD_c_windowLog, WindowLogFor(span)) ||
      !SetParameter(c, ZSTD_c_enableLongDistanceMatching, 1) ||
      ZSTD_isError(ZSTD_CCtx_refPrefix(c, chunk.baseLength > 0 ? in.base + chunk.baseOffset : nullptr,
                                       static_cast<size_t>(chunk.baseLength)))) {
    return false;
  }
  out->resize(kDeltaChunkHeaderSize + ZSTD_compressBound(chunk.resultBytes));
  const size_t n = ZSTD_compress2(c, &(*out)[kDeltaChunkHeaderSize], out->size() - kDeltaChunkHeaderSize,
                                  in.file + offset, chunk.resultBytes);
  if (ZSTD_isError(n)) return false;
  chunk.frameLength = static_cast<uint32_t>(n);
  const std::string header = EncodeDeltaChunk(chunk);
  std::memcpy(&(*out)[0], header.data(), kDeltaChunkHeaderSize);
  out->resize(kDeltaChunkHeaderSize + n);
  return true;
}

}  // namespace

DeltaBaseIndex::DeltaBaseIndex(const unsigned char* base, uint64_t size) {
  Sample(base, static_cast<size_t>(size), [this](uint64_t hash, size_t at) { samples_.emplace_back(hash, at); });
  std::sort(samples_.begin(), samples_.end());
}

std::vector<uint64_t> DeltaBaseIndex::Find(const unsigned char* bytes, size_t n) const {
  std::vector<uint64_t> found;
  Sample(bytes, n, [this, &found](uint64_t hash, size_t) {
    const auto first = std::lower_bound(samples_.begin(), samples_.end(), std::make_pair(hash, uint64_t{0}));
    auto last = first;
    while (last != samples_.end() && last->first == hash) ++last;
    if (last - first > static_cast<std::ptrdiff_t>(kRepeatsMax)) return;
    for (auto s = first; s != last; ++s) found.push_back(s->second);
  });
  std::sort(found.begin(), found.end());
  return found;
}

unsigned DeltaWorkers(uint64_t fileSize, unsigned workers) {
  const uint64_t chunks = std::max<uint64_t>((fileSize + kDeltaChunkMax - 1) / kDeltaChunkMax, 1);
  return static_cast<unsigned>(std::min<uint64_t>(workers != 0 ? workers : PackWorkers(), chunks));
}

int DeltaLevel(uint64_t baseSize) { return baseSize <= kDeltaPartMax ? kDeltaLevel : kDeltaPartLevel; }

void DeltaBasePart(uint64_t baseSize, uint64_t fileSize, uint64_t offset, uint64_t length,
                   const std::vector<uint64_t>& found, uint64_t* partOffset, uint64_t* partLength) {
  if (baseSize <= kDeltaPartMax) {
    *partOffset = 0;
    *partLength = baseSize;
    return;
  }
  uint64_t centre = 0;
  if (found.empty()) {
    // Where the chunk's middle would lie.
    const double middle = static_cast<double>(offset) + static_cast<double>(length) / 2;
    centre = fileSize == 0 ? 0 : static_cast<uint64_t>(middle / static_cast<double>(fileSize) * baseSize);
  } else {
    // The window of kDeltaPartMax that holds the most samples (the first of
    // equals), and the middle one of those it holds: a stray sample at its
    // edge does not pull the part away from the rest.
    size_t best = 0, bestCount = 0;
    for (size_t i = 0, j = 0; i < found.size(); ++i) {
      while (j < found.size() && found[j] - found[i] < kDeltaPartMax) ++j;
      if (j - i > bestCount) {
        best = i;
        bestCount = j - i;
      }
    }
    centre = found[best + bestCount / 2];
  }
  const uint64_t half = kDeltaPartMax / 2;
  *partOffset = std::min(centre > half ? centre - half : 0, baseSize - kDeltaPartMax);
  *partLength = kDeltaPartMax;
}

bool MakeDelta(const DeltaInput& in, std::string* delta, const std::function<void()>& spare) {
  if (in.baseSize > kDeltaFileMax || in.fileSize > kDeltaFileMax) return false;
  DeltaHeader header;
  header.baseSize = in.baseSize;
  header.baseHash = in.baseHash;
  header.resultSize = in.fileSize;
  header.resultHash = in.fileHash;
  header.chunks = static_cast<uint32_t>((in.fileSize + kDeltaChunkMax - 1) / kDeltaChunkMax);
  // A base that is taken whole needs no search.
  std::unique_ptr<DeltaBaseIndex> index;
  if (in.baseSize > kDeltaPartMax) index = std::make_unique<DeltaBaseIndex>(in.base, in.baseSize);

  std::vector<std::string> chunks(header.chunks);
  std::atomic<uint32_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> spared{false};
  const auto handOn = [&] {
    if (spare && !spared.exchange(true)) spare();
  };
  const auto work = [&] {
    try {
      Compressor context(ZSTD_createCCtx());
      if (!context) failed = true;
      for (uint32_t k = 0; !failed && (k = next++) < header.chunks;) {
        if (!MakeChunk(in, index.get(), uint64_t{k} * kDeltaChunkMax, context.get(), &chunks[k])) failed = true;
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    handOn();
  };
  // This thread is one of the workers; fewer threads than asked for only
  // take longer.
  const unsigned workers = DeltaWorkers(in.fileSize, in.workers);
  if (workers < (in.workers != 0 ? in.workers : PackWorkers())) handOn();
  std::vector<std::thread> threads;
  threads.reserve(workers);  // before any thread runs: a growing vector could throw with threads to join
  for (unsigned i = 1; i < workers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  if (failed) return false;

  *delta = EncodeDeltaHeader(header);
  for (const std::string& chunk : chunks) delta->append(chunk);
  return true;
}

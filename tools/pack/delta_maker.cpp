#include "tools/pack/delta_maker.h"

#define ZSTD_STATIC_LINKING_ONLY  // the window sizes
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct CompressorDeleter {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

int WindowLogFor(uint64_t span) {
  int log = ZSTD_WINDOWLOG_MIN;
  while (log < ZSTD_WINDOWLOG_MAX_32 && (uint64_t{1} << log) < span) ++log;
  return log;
}

bool SetParameter(ZSTD_CCtx* c, ZSTD_cParameter p, int value) { return !ZSTD_isError(ZSTD_CCtx_setParameter(c, p, value)); }

}  // namespace

int DeltaLevel(uint64_t span) { return span <= kDeltaStrongSpan ? kDeltaStrongLevel : kDeltaWideLevel; }

void DeltaBasePart(uint64_t baseSize, uint64_t fileSize, uint64_t offset, uint64_t length, uint64_t* partOffset,
                   uint64_t* partLength) {
  if (baseSize <= kDeltaWholeBase) {
    *partOffset = 0;
    *partLength = baseSize;
    return;
  }
  // Where the chunk would lie in the base if the file grew or shrank evenly,
  // and half the span on each side of it.
  const uint64_t margin = (kDeltaWholeBase - std::min<uint64_t>(length, kDeltaChunkMax)) / 2;
  const uint64_t at = fileSize == 0 ? 0 : static_cast<uint64_t>(static_cast<double>(offset) / fileSize * baseSize);
  const uint64_t start = at > margin ? at - margin : 0;
  const uint64_t end = std::min(baseSize, at + length + margin);
  *partOffset = std::min(start, baseSize);
  *partLength = end - *partOffset;
}

bool MakeDelta(const DeltaInput& in, std::string* delta) {
  if (in.baseSize > kDeltaFileMax || in.fileSize > kDeltaFileMax) return false;
  std::unique_ptr<ZSTD_CCtx, CompressorDeleter> context(ZSTD_createCCtx());
  if (!context) return false;
  ZSTD_CCtx* c = context.get();
  DeltaHeader header;
  header.baseSize = in.baseSize;
  header.baseHash = in.baseHash;
  header.resultSize = in.fileSize;
  header.resultHash = in.fileHash;
  header.chunks = static_cast<uint32_t>((in.fileSize + kDeltaChunkMax - 1) / kDeltaChunkMax);
  *delta = EncodeDeltaHeader(header);
  std::vector<char> frame;
  for (uint64_t offset = 0; offset < in.fileSize; offset += kDeltaChunkMax) {
    DeltaChunk chunk;
    chunk.resultBytes = static_cast<uint32_t>(std::min<uint64_t>(kDeltaChunkMax, in.fileSize - offset));
    DeltaBasePart(in.baseSize, in.fileSize, offset, chunk.resultBytes, &chunk.baseOffset, &chunk.baseLength);
    const uint64_t span = chunk.baseLength + chunk.resultBytes;
    if (ZSTD_isError(ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters)) ||
        !SetParameter(c, ZSTD_c_compressionLevel, in.level != 0 ? in.level : DeltaLevel(span)) ||
        !SetParameter(c, ZSTD_c_windowLog, WindowLogFor(span)) ||
        !SetParameter(c, ZSTD_c_enableLongDistanceMatching, 1) ||
        ZSTD_isError(ZSTD_CCtx_refPrefix(c, chunk.baseLength > 0 ? in.base + chunk.baseOffset : nullptr,
                                         static_cast<size_t>(chunk.baseLength)))) {
      return false;
    }
    frame.resize(ZSTD_compressBound(chunk.resultBytes));
    const size_t n = ZSTD_compress2(c, frame.data(), frame.size(), in.file + offset, chunk.resultBytes);
    if (ZSTD_isError(n)) return false;
    chunk.frameLength = static_cast<uint32_t>(n);
    delta->append(EncodeDeltaChunk(chunk));
    delta->append(frame.data(), n);
  }
  return true;
}

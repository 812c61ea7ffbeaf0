// Applies arbitrary bytes as a delta against a fixed base, fed in pieces of
// the sizes the first input byte picks. Any outcome is fine; a crash, a leak,
// undefined behaviour or more output than the header promises is not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container/delta_format.h"
#include "fuzz/delta_fuzz_base.h"

namespace {

class CountingSink : public ByteSink {
 public:
  bool Write(const void*, size_t n) override {
    written += n;
    return true;
  }
  uint64_t written = 0;
};

class AcceptAny : public DeltaApplier::BaseCheck {
 public:
  bool Accept(const DeltaHeader&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 97;
  ++data;
  --size;
  const std::vector<unsigned char>& base = DeltaFuzzBase();
  // The base's size comes from the input too, so that headers get past the size check.
  const uint64_t baseSize = size >= 12 ? (data[4] | (data[5] << 8)) % (base.size() + 1) : base.size();
  AcceptAny check;
  CountingSink out;
  DeltaApplier applier(base.data(), baseSize, check, out);
  DeltaStatus status = DeltaStatus::kMore;
  for (size_t at = 0; at < size && status == DeltaStatus::kMore; at += piece) {
    status = applier.Feed(data + at, piece < size - at ? piece : size - at);
  }
  if (status == DeltaStatus::kMore) status = applier.Finish();
  if (out.written > applier.Header().resultSize) std::abort();
  if (status == DeltaStatus::kOk && out.written != applier.Header().resultSize) std::abort();
  return 0;
}

#include "tools/pack/payload_deltas.h"

#include <windows.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "container/sha256.h"
#include "tools/pack/delta_maker.h"
#include "tools/pack/entry_encoder.h"
#include "tools/pack/file_bytes.h"
#include "tools/pack/pack_workers.h"

namespace {

// What the archive writer makes of the bytes (same encoder and settings,
// but on one thread, within a few bytes of its frame), or, with `*partly`
// set, a size above `enough` as soon as it has made more than that: the
// choice needs no more. `enough` may drop while it runs (once the delta's
// size is known).
bool CompressedSize(const std::string& bytes, const Compression& compression, const std::atomic<uint64_t>& enough,
                    uint64_t* size, bool* partly) {
  // One thread: the other processors make the delta, and the output comes
  // block by block (not in jobs of many MiB), so it stops soon after it
  // passes `enough`.
  const std::unique_ptr<EntryEncoder> encoder = MakeEntryEncoder(compression, bytes.size(), true);
  if (!encoder) return false;
  *size = 0;
  *partly = false;
  const EntryEncoder::Emit count = [size, &enough](const unsigned char*, size_t n) {
    *size += n;
    return *size > enough ? std::wstring(L"enough") : std::wstring();
  };
  constexpr size_t kPiece = 1 << 20;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t done = 0;;) {
    const size_t n = bytes.size() - done < kPiece ? bytes.size() - done : kPiece;
    const bool last = done + n == bytes.size();
    if (!encoder->Encode(in + done, n, last, count).empty()) return *partly = *size > enough;
    done += n;
    if (last) return true;
  }
}

// Shut until opened, once; a thread waits at it.
class Gate {
 public:
  void Open() noexcept {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    opened_.wait(hold, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::wstring ChooseDelta(const std::wstring& file, const std::wstring& base, const Compression& compression,
                         DeltaChoice* choice, bool setMember) {
  *choice = DeltaChoice();
  WIN32_FILE_ATTRIBUTE_DATA fileInfo{}, baseInfo{};
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &fileInfo)) return L"cannot read " + file;
  if (!::GetFileAttributesExW(base.c_str(), GetFileExInfoStandard, &baseInfo)) return L"cannot read " + base;
  const uint64_t fileSize = (uint64_t{fileInfo.nFileSizeHigh} << 32) | fileInfo.nFileSizeLow;
  const uint64_t baseSize = (uint64_t{baseInfo.nFileSizeHigh} << 32) | baseInfo.nFileSizeLow;
  if (fileSize > kDeltaFileMax || baseSize > kDeltaFileMax) {
    choice->note = L"stored whole: it or its base is larger than 512 MiB, the most a delta makes or reads";
    return {};
  }
  std::string fileBytes, baseBytes;
  if (!ReadWholeFile(file, &fileBytes)) return L"cannot read " + file;
  if (!ReadWholeFile(base, &baseBytes)) return L"cannot read " + base;
  DeltaInput in;
  in.base = Bytes(baseBytes);
  in.baseSize = baseBytes.size();
  in.file = Bytes(fileBytes);
  in.fileSize = fileBytes.size();
  if (!HashBytes(baseBytes.data(), baseBytes.size(), &in.baseHash) ||
      !HashBytes(fileBytes.data(), fileBytes.size(), &in.fileHash)) {
    return L"cannot hash " + file + L" and its base";
  }
  // The file compressed whole is what the delta competes with. It is
  // compressed on one thread as soon as the delta leaves a processor free
  // (else once the delta is made), and stops once it has made more than the
  // delta: the choice needs no more. A member of a set is weighed by the
  // set (WeighWhole).
  std::atomic<uint64_t> enough{std::numeric_limits<uint64_t>::max()};
  bool compressed = setMember;
  Gate free;
  std::thread beside;
  if (!setMember) {
    try {
      beside = std::thread([&] {
        try {
          free.Wait();
          compressed = CompressedSize(fileBytes, compression, enough, &choice->compressedSize,
                                      &choice->compressedPartly);
        } catch (const std::exception&) {
          compressed = false;  // said as a file that cannot be compressed
        }
      });
    } catch (const std::system_error&) {
      // No thread: compressed after the delta.
    }
  }
  bool made = false;
  try {
    made = MakeDelta(in, &choice->delta, [&free] { free.Open(); });
  } catch (const std::bad_alloc&) {
    // said below; the thread beside is joined first
  }
  enough = made ? choice->delta.size() : 0;
  free.Open();
  if (beside.joinable()) {
    beside.join();
  } else if (made && !setMember) {
    compressed = CompressedSize(fileBytes, compression, enough, &choice->compressedSize, &choice->compressedPartly);
  }
  if (!made) return L"cannot make the delta of " + file + L" (out of memory?)";
  if (!compressed) return L"cannot compress " + file;
  choice->size = fileBytes.size();
  choice->crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), Bytes(fileBytes), static_cast<uInt>(fileBytes.size())));
  choice->deltaSize = choice->delta.size();
  if (setMember) return {};
  choice->useDelta = choice->delta.size() < choice->compressedSize;
  if (!choice->useDelta) choice->delta.clear();
  return {};
}

std::wstring WeighWhole(const std::wstring& file, const Compression& compression, DeltaChoice* choice) {
  std::string fileBytes;
  if (!ReadWholeFile(file, &fileBytes)) return L"cannot read " + file;
  const std::atomic<uint64_t> enough{choice->deltaSize};
  if (!CompressedSize(fileBytes, compression, enough, &choice->compressedSize, &choice->compressedPartly)) {
    return L"cannot compress " + file;
  }
  choice->useDelta = choice->deltaSize < choice->compressedSize;
  if (!choice->useDelta) choice->delta.clear();
  return {};
}

#include "tools/pack/payload_deltas.h"

#include <windows.h>
#include <zlib.h>

#include <atomic>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "container/sha256.h"
#include "tools/pack/delta_maker.h"
#include "tools/pack/entry_encoder.h"
#include "tools/pack/file_bytes.h"
#include "tools/pack/pack_workers.h"

namespace {

// What the archive writer makes of the bytes (same encoder and settings),
// or a size above `enough` as soon as it has made more than that: the
// choice needs no more. `enough` may drop while it runs (once the delta's
// size is known).
bool CompressedSize(const std::string& bytes, const Compression& compression, const std::atomic<uint64_t>& enough,
                    uint64_t* size) {
  const std::unique_ptr<EntryEncoder> encoder = MakeEntryEncoder(compression, bytes.size());
  if (!encoder) return false;
  *size = 0;
  const EntryEncoder::Emit count = [size, &enough](const unsigned char*, size_t n) {
    *size += n;
    return *size > enough ? std::wstring(L"enough") : std::wstring();
  };
  constexpr size_t kPiece = 1 << 20;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t done = 0;;) {
    const size_t n = bytes.size() - done < kPiece ? bytes.size() - done : kPiece;
    const bool last = done + n == bytes.size();
    if (!encoder->Encode(in + done, n, last, count).empty()) return *size > enough;
    done += n;
    if (last) return true;
  }
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::wstring ChooseDelta(const std::wstring& file, const std::wstring& base, const Compression& compression,
                         DeltaChoice* choice, bool keepDelta) {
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
  // The file compressed whole is what the delta competes with. When the
  // delta leaves a processor idle (fewer chunks than processors), the file
  // is compressed beside it, and stops once it is larger than the delta;
  // else after it, as far as the delta's size.
  std::atomic<uint64_t> enough{std::numeric_limits<uint64_t>::max()};
  bool compressed = false;
  std::thread beside;
  if (DeltaWorkers(in.fileSize) < PackWorkers()) {
    try {
      beside = std::thread([&] {
        try {
          compressed = CompressedSize(fileBytes, compression, enough, &choice->compressedSize);
        } catch (const std::bad_alloc&) {
          compressed = false;  // said as a file that cannot be compressed
        }
      });
    } catch (const std::system_error&) {
      // No thread: compressed after the delta, as on one processor.
    }
  }
  bool made = false;
  try {
    made = MakeDelta(in, &choice->delta);
  } catch (const std::bad_alloc&) {
    // said below; the thread beside is joined first
  }
  enough = made ? choice->delta.size() : 0;
  if (beside.joinable()) {
    beside.join();
  } else if (made) {
    compressed = CompressedSize(fileBytes, compression, enough, &choice->compressedSize);
  }
  if (!made) return L"cannot make the delta of " + file + L" (out of memory?)";
  if (!compressed) return L"cannot compress " + file;
  choice->size = fileBytes.size();
  choice->crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), Bytes(fileBytes), static_cast<uInt>(fileBytes.size())));
  choice->deltaSize = choice->delta.size();
  choice->useDelta = choice->delta.size() < choice->compressedSize;
  if (!choice->useDelta && !keepDelta) choice->delta.clear();
  return {};
}

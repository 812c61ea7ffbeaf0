#include "tools/pack/payload_deltas.h"

#include <windows.h>
#include <zlib.h>

#include <memory>

#include "container/sha256.h"
#include "tools/pack/delta_maker.h"
#include "tools/pack/file_bytes.h"

namespace {

// What the archive writer's deflate makes of the bytes (same settings).
bool DeflatedSize(const std::string& bytes, uint64_t* size) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  constexpr size_t kChunk = 1 << 16;
  std::unique_ptr<unsigned char[]> out(new unsigned char[kChunk]);
  const auto* in = reinterpret_cast<const Bytef*>(bytes.data());
  size_t left = bytes.size();
  *size = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    const uInt piece = static_cast<uInt>(left < (1u << 30) ? left : (1u << 30));
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = piece;
    do {
      z.next_out = out.get();
      z.avail_out = kChunk;
      status = deflate(&z, piece == left ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) break;
      *size += kChunk - z.avail_out;
    } while (z.avail_out == 0);
    in += piece - z.avail_in;
    left -= piece - z.avail_in;
    if (status == Z_STREAM_ERROR) break;
  }
  deflateEnd(&z);
  return status == Z_STREAM_END;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::wstring ChooseDelta(const std::wstring& file, const std::wstring& base, DeltaChoice* choice) {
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
  if (!MakeDelta(in, &choice->delta)) return L"cannot make the delta of " + file + L" (out of memory?)";
  if (!DeflatedSize(fileBytes, &choice->deflatedSize)) return L"cannot compress " + file;
  choice->size = fileBytes.size();
  choice->crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), Bytes(fileBytes), static_cast<uInt>(fileBytes.size())));
  choice->useDelta = choice->delta.size() < choice->deflatedSize;
  if (!choice->useDelta) choice->delta.clear();
  return {};
}

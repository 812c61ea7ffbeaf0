#include "container/delta_apply.h"

#include <zlib.h>

#include "common/unique_handle.h"
#include "container/delta_format.h"
#include "container/file_stream.h"
#include "container/sha256.h"

namespace {

// A read-only view of a whole file, unmapped on every path.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when it cannot be mapped; an empty file maps to no bytes.
  bool Map(HANDLE file, uint64_t size) {
    size_ = size;
    if (size == 0) return true;
    if (size > SIZE_MAX) return false;
    UniqueFile mapping(::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return false;
    view_ = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    return view_ != nullptr;
  }
  const unsigned char* data() const { return static_cast<const unsigned char*>(view_); }
  uint64_t size() const { return size_; }

 private:
  void* view_ = nullptr;
  uint64_t size_ = 0;
};

// The base is the one the delta names: same size (checked by the applier)
// and same SHA-256.
class BaseHashCheck : public DeltaApplier::BaseCheck {
 public:
  explicit BaseHashCheck(const MappedFile& base) : base_(base) {}
  bool Accept(const DeltaHeader& header) override { return Hash() && digest_ == header.baseHash; }
  // The base's SHA-256, computed once; false when the system refused.
  bool Hash() {
    if (!hashed_) hashed_ = HashBytes(base_.data(), static_cast<size_t>(base_.size()), &digest_);
    return hashed_;
  }
  const Sha256Digest& digest() const { return digest_; }

 private:
  const MappedFile& base_;
  bool hashed_ = false;
  Sha256Digest digest_{};
};

// The file made: written, hashed and summed as it goes.
class ResultSink : public ByteSink {
 public:
  explicit ResultSink(HANDLE out) : file_(out) {}
  bool Write(const void* data, size_t n) override {
    hash.Update(data, n);
    const auto* p = static_cast<const Bytef*>(data);
    for (size_t left = n; left > 0;) {  // crc32 counts in uInt
      const uInt piece = static_cast<uInt>(left < (1u << 30) ? left : (1u << 30));
      crc = crc32(crc, p, piece);
      p += piece;
      left -= piece;
    }
    if (file_.Write(data, n)) return true;
    writeError = file_.error() != 0 ? file_.error() : ERROR_WRITE_FAULT;
    return false;
  }
  Sha256 hash;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint32_t writeError = 0;  // of the write that failed

 private:
  FileSink file_;
};

}  // namespace

DeltaApplyResult ApplyDeltaEntry(ZipReader& reader, const ZipEntry& entry, const std::wstring& basePath,
                                 HANDLE out, uint32_t* writeError, BaseMismatch* mismatch) {
  // Others may read the base meanwhile; nobody may change it.
  UniqueFile base(::CreateFileW(basePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!base) return DeltaApplyResult::kBaseRefused;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(base.get(), &size) || static_cast<uint64_t>(size.QuadPart) > kDeltaFileMax) {
    return DeltaApplyResult::kBaseRefused;
  }
  MappedFile mapped;
  if (!mapped.Map(base.get(), static_cast<uint64_t>(size.QuadPart))) return DeltaApplyResult::kBaseRefused;

  BaseHashCheck check(mapped);
  ResultSink result(out);
  DeltaApplier applier(mapped.data(), mapped.size(), check, result, entry.method == kMethodDeltaSet);
  DeltaFeed input(applier);
  const ZipDataResult read = reader.ReadRawData(entry, input);
  DeltaStatus status = applier.Feed(nullptr, 0);
  if (read == ZipDataResult::kOk) status = applier.Finish();
  if (result.writeError != 0) {
    *writeError = result.writeError;
    return DeltaApplyResult::kWriteFailed;
  }
  if (status == DeltaStatus::kBaseRefused) {
    // Refused by its size or its hash: either way the hashes tell the author.
    mismatch->found = check.Hash();
    mismatch->expected = applier.RefusedBases();
    mismatch->actual = check.digest();
    return DeltaApplyResult::kBaseRefused;
  }
  if (read != ZipDataResult::kOk || status != DeltaStatus::kOk) return DeltaApplyResult::kDamaged;
  Sha256Digest made{};
  const DeltaHeader& header = applier.Header();
  if (!result.hash.Finish(&made) || made != header.resultHash || header.resultSize != entry.size ||
      result.crc != entry.crc) {
    return DeltaApplyResult::kDamaged;
  }
  return DeltaApplyResult::kOk;
}

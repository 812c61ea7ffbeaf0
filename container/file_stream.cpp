/*
 * Moves whole byte ranges through Windows handles, looping because one call may transfer less than
 * asked. ReadAt sets the handle's position itself, while Write continues from wherever it stands.
 */
#include "container/file_stream.h"

#include <algorithm>

namespace {
// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kMaxIo = 1u << 30;
}  // namespace

FileSource::FileSource(HANDLE file) : file_(file) {
  // When the size cannot be had, size_ stays 0 and ReadAt refuses every read of a byte or more.
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file_, &size)) size_ = static_cast<uint64_t>(size.QuadPart);
}

bool FileSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  // Subtracting avoids the overflow that offset + n could have: with size 100 and offset 90, n may
  // be at most 10.
  if (offset > size_ || n > size_ - offset) return false;
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return false;
  auto* p = static_cast<unsigned char*>(buffer);
  while (n > 0) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(n, kMaxIo));
    if (!::ReadFile(file_, p, want, &got, nullptr) || got == 0) return false;
    p += got;
    n -= got;
  }
  return true;
}

bool FileSink::Write(const void* data, size_t n) {
  auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min(n, kMaxIo));
    if (!::WriteFile(file_, p, want, &written, nullptr)) {
      error_ = ::GetLastError();
      return false;
    }
    // Without this, a write that succeeds with 0 bytes would repeat forever.
    if (written == 0) {
      error_ = ERROR_WRITE_FAULT;
      return false;
    }
    p += written;
    n -= written;
  }
  return true;
}

#pragma once
// The bytes of a file on disk, read through a buffer that the caller gives.

#include <cstddef>
#include <string>
#include <utility>

#include "common/unique_handle.h"
#include "system/target_write.h"

class DiskFileBytes : public FileBytes {
 public:
  // `buffer` of `bufferSize` bytes stays the caller's and outlives this.
  DiskFileBytes(std::wstring path, unsigned char* buffer, size_t bufferSize)
      : path_(std::move(path)), buffer_(buffer), bufferSize_(bufferSize) {}

  uint32_t Open() override;
  uint32_t WriteTo(HANDLE out) override;

 private:
  const std::wstring path_;
  unsigned char* const buffer_;
  const size_t bufferSize_;
  UniqueFile in_;
};

// The buffer size for files of any size.
constexpr size_t kCopyBufferSize = 256 * 1024;

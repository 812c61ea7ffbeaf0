#pragma once
// Byte sources and sinks over Windows file handles (the caller owns the handle).

#include <windows.h>

#include "container/byte_stream.h"

class FileSource : public ByteSource {
 public:
  explicit FileSource(HANDLE file);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;

 private:
  HANDLE file_;
  uint64_t size_ = 0;
};

// Writes at the handle's current position.
class FileSink : public ByteSink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  bool Write(const void* data, size_t n) override;
  // The Windows error of the write that failed, or 0.
  DWORD error() const { return error_; }

 private:
  HANDLE file_;
  DWORD error_ = 0;
};

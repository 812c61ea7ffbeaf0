#pragma once
// The archive's output in the patch program file: bytes written behind the
// stub, at offsets counted from the archive's first byte.

#include <windows.h>

#include "tools/pack/zip_writer.h"

class ArchiveFile : public ArchiveOutput {
 public:
  // `file` is open for writing (the caller owns it); the archive starts at
  // `start`, the file's end when it is made.
  ArchiveFile(HANDLE file, uint64_t start) : file_(file), start_(start) {}
  std::wstring WriteAt(uint64_t offset, const void* bytes, size_t n) override;

 private:
  HANDLE file_;
  uint64_t start_;
};

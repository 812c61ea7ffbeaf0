#pragma once
// The bytes of a file already gathered in memory (a small entry read from
// the archive), shared with whoever else holds them.

#include <memory>
#include <utility>
#include <vector>

#include "container/file_stream.h"
#include "system/target_write.h"

class MemoryFileBytes : public FileBytes {
 public:
  explicit MemoryFileBytes(std::shared_ptr<const std::vector<unsigned char>> bytes) : bytes_(std::move(bytes)) {}

  uint32_t Open() override { return 0; }

  uint32_t WriteTo(HANDLE out) override {
    if (bytes_->empty()) return 0;
    FileSink sink(out);
    if (sink.Write(bytes_->data(), bytes_->size())) return 0;
    return sink.error() != 0 ? sink.error() : ERROR_WRITE_FAULT;
  }

 private:
  std::shared_ptr<const std::vector<unsigned char>> bytes_;
};

#include "container/byte_stream.h"

#include <cstring>

bool MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > size_ || n > size_ - offset) return false;
  if (n > 0) std::memcpy(buffer, data_ + offset, n);
  return true;
}

bool SliceSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > size_ || n > size_ - offset) return false;
  return inner_.ReadAt(offset_ + offset, buffer, n);
}

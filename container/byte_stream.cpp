/*
 * Serves bounded reads from memory, from a slice of another source and through a 64 KiB window
 * over one. A memory or slice read whose range does not fit fails before any byte moves. A slice
 * shifts the offset and passes the call on; the buffered source copies from the window it last
 * filled and refills it when a small read falls outside.
 */
#include "container/byte_stream.h"

#include <cstring>
#include <new>

bool MemorySource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  // Subtracting keeps the test from wrapping, as offset + n could near the top of 64 bits.
  if (offset > size_ || n > size_ - offset) return false;
  if (n > 0) std::memcpy(buffer, data_ + offset, n);
  return true;
}

const unsigned char* MemorySource::View(uint64_t offset, size_t n) {
  if (offset > size_ || n > size_ - offset) return nullptr;
  return data_ + offset;
}

bool SliceSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (offset > size_ || n > size_ - offset) return false;
  return inner_.ReadAt(offset_ + offset, buffer, n);
}

const unsigned char* SliceSource::View(uint64_t offset, size_t n) {
  if (offset > size_ || n > size_ - offset) return nullptr;
  return inner_.View(offset_ + offset, n);
}

bool BufferedSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (n >= kWindowSize) return inner_.ReadAt(offset, buffer, n);
  if (const unsigned char* bytes = inner_.View(offset, n)) {
    if (n > 0) std::memcpy(buffer, bytes, n);
    return true;
  }
  const uint64_t size = inner_.Size();
  if (offset > size || n > size - offset) return false;
  if (offset < start_ || offset + n > start_ + filled_) {
    if (!window_) window_.reset(new (std::nothrow) unsigned char[kWindowSize]);
    if (!window_) return inner_.ReadAt(offset, buffer, n);
    const uint64_t left = size - offset;
    // Emptied before the read, so that a failed one leaves no stale bytes to be served under the
    // new start_.
    filled_ = 0;
    start_ = offset;
    const size_t want = left < kWindowSize ? static_cast<size_t>(left) : kWindowSize;
    if (!inner_.ReadAt(offset, window_.get(), want)) return false;
    filled_ = want;
  }
  if (n > 0) std::memcpy(buffer, window_.get() + (offset - start_), n);
  return true;
}

#pragma once
// Random-access input and sequential output of bytes, so that the ZIP format
// reading works the same on a file, on a slice of a file and on memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at offset; false when they cannot all be read.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t n) = 0;
  // The n bytes at offset where they already lie in memory, to be read in
  // place instead of copied; null when the source does not hold them so
  // (a file) or they are not all there.
  virtual const unsigned char* View(uint64_t /*offset*/, size_t /*n*/) { return nullptr; }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all n bytes; false when they cannot be written.
  virtual bool Write(const void* data, size_t n) = 0;
};

// A sink that gathers the bytes in memory, after those already there.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  bool Write(const void* data, size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
  }

 private:
  std::vector<unsigned char>& bytes_;
};

// A source over bytes in memory (the caller keeps them alive).
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;
  const unsigned char* View(uint64_t offset, size_t n) override;

 private:
  const unsigned char* data_;
  size_t size_;
};

// A window [offset, offset + size) of another source, read as a whole source.
class SliceSource : public ByteSource {
 public:
  SliceSource(ByteSource& inner, uint64_t offset, uint64_t size) : inner_(inner), offset_(offset), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;
  const unsigned char* View(uint64_t offset, size_t n) override;

 private:
  ByteSource& inner_;
  uint64_t offset_;
  uint64_t size_;
};

// Another source read through a window of its bytes, so that many small
// reads close together (directory records, local headers, small entries)
// take one large read; a read as large as the window goes straight through,
// and so do reads of bytes that lie in memory.
class BufferedSource : public ByteSource {
 public:
  static constexpr size_t kWindowSize = 64 * 1024;

  explicit BufferedSource(ByteSource& inner) : inner_(inner) {}
  uint64_t Size() const override { return inner_.Size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override;
  const unsigned char* View(uint64_t offset, size_t n) override { return inner_.View(offset, n); }

 private:
  ByteSource& inner_;
  std::unique_ptr<unsigned char[]> window_;  // made at the first read
  uint64_t start_ = 0;                       // where the window's bytes lie
  size_t filled_ = 0;
};

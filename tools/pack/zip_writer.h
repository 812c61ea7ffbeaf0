#pragma once
// Writes a ZIP archive (deflate or Zstandard) into an output from its first
// byte on. Offsets inside the archive count from the archive's first byte, so
// the archive stays a valid standalone ZIP file when it is copied out of the
// patch program. The records are container/'s own (zip_records.h,
// zip64_records.h): the run reads what this writes. ZIP64 records are
// written only where a value does not fit its classic field, so an archive
// that needs none is the same as from a writer without ZIP64. No Windows
// calls: the tool writes to a file, the tests to memory.

#include <cstdint>
#include <string>

#include "container/delta_format.h"
#include "container/zip_records.h"
#include "tools/pack/methods.h"

// Where the archive goes.
class ArchiveOutput {
 public:
  virtual ~ArchiveOutput() = default;
  // Writes n bytes at `offset` from the archive's first byte (at its end or
  // over bytes written before); an empty text, else what went wrong.
  virtual std::wstring WriteAt(uint64_t offset, const void* bytes, size_t n) = 0;
};

// The bytes of one file, read once from its start to its end.
class FileInput {
 public:
  virtual ~FileInput() = default;
  virtual uint64_t Size() const = 0;  // what the file holds before it is read
  // Up to `capacity` bytes into `buffer`; *got is 0 at the end. False when
  // reading fails.
  virtual bool Read(unsigned char* buffer, size_t capacity, size_t* got) = 0;
  virtual std::wstring Path() const = 0;  // names the file in messages
  // Back to the first byte, to be read again; false when it cannot be.
  virtual bool Rewind() { return false; }
};

class ZipWriter {
 public:
  // Files are compressed as `compression` says; folders are stored. `before`
  // is the number of bytes in front of the archive in its file (for the
  // alignment that Finish gives).
  ZipWriter(ArchiveOutput& out, uint64_t before, const Compression& compression);

  // Each returns an empty text on success, else what went wrong. Names use
  // "/" as separator.
  std::wstring AddFolder(const std::string& name, const EntryStamp& stamp);
  // A Zstandard entry that compression makes no smaller is written again
  // stored, when the input rewinds. (Deflated archives stay byte for byte
  // what they always were; deflate adds a few bytes at most.)
  std::wstring AddFile(const std::string& name, const EntryStamp& stamp, FileInput& input);
  // A file carried as a delta: `delta` is stored as it is, under the delta
  // method (or the delta set's), with the CRC-32 and size of the file it
  // makes and its stamp.
  std::wstring AddDelta(const std::string& name, const EntryStamp& stamp, uint32_t crc, uint64_t size,
                        const std::string& delta, uint16_t method = kMethodDelta);
  // Writes the central directory and the end record. The end record's
  // comment (blanks, at most alignment - 1 of them) makes the bytes before
  // the archive, the archive and `followingBytes` together a multiple of
  // `alignment` bytes long.
  std::wstring Finish(uint64_t followingBytes = 0, uint32_t alignment = 1);

  uint64_t ArchiveSize() const { return position_; }
  // The entry added last, with its method and sizes.
  const ZipEntry& LastEntry() const { return last_; }

 private:
  std::wstring Append(const std::string& bytes);
  std::wstring Append(const void* bytes, size_t n);
  // An entry with the name, method, stamp and offset of the next entry.
  ZipEntry StartEntry(const std::string& name, uint16_t method, const EntryStamp& stamp) const;
  // A file's entry, compressed as `compression` says (stored: method 0).
  std::wstring WriteFile(const std::string& name, const EntryStamp& stamp, FileInput& input,
                         const Compression& compression);

  ArchiveOutput& out_;
  uint64_t before_;
  Compression compression_;
  uint64_t position_ = 0;  // bytes of the archive written so far
  uint64_t entries_ = 0;
  std::string directory_;  // central directory records, written by Finish
  ZipEntry last_;
};

// The most that compressing `n` bytes with `method` can make, in 64 bits
// where the libraries' own bounds are 32 on Windows: zlib's bound for these
// settings and Zstandard's, each with room to spare. A file whose bound
// reaches 4 GiB has its sizes in a ZIP64 block of its local header.
uint64_t CompressBound(uint16_t method, uint64_t n);

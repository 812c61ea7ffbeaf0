#pragma once
// Writes a ZIP archive (deflate or Zstandard) into an open file from its
// current end on. Offsets inside the archive count from the archive's first
// byte, so the archive stays a valid standalone ZIP file when it is copied out.
// ZIP64 records are written only where a value does not fit its classic
// field, so an archive that needs none is the same as from a writer without
// ZIP64.

#include <windows.h>

#include <cstdint>
#include <string>

#include "container/zip_records.h"
#include "tools/pack/methods.h"

class ZipWriter {
 public:
  // `file` is open for reading and writing; the archive starts at `base`,
  // which is the file's current end. Files are compressed as `compression`
  // says; folders are stored.
  ZipWriter(HANDLE file, uint64_t base, const Compression& compression);

  // Each returns an empty text on success, else what went wrong. Names use
  // "/" as separator.
  std::wstring AddFolder(const std::string& name, DWORD attributes, const FILETIME& modified);
  std::wstring AddFile(const std::string& name, const std::wstring& sourcePath);
  // A file carried as a delta: `delta` is stored as it is, under the
  // delta method, with the CRC-32, size, time and attributes of the file.
  std::wstring AddDelta(const std::string& name, const std::wstring& sourcePath, uint32_t crc, uint32_t size,
                        const std::string& delta);
  // Writes the central directory and the end record. The end record's
  // comment (blanks, at most alignment - 1 of them) makes base, archive and
  // `followingBytes` together a multiple of `alignment` bytes long.
  std::wstring Finish(uint64_t followingBytes = 0, uint32_t alignment = 1);

  uint64_t ArchiveSize() const { return position_; }

 private:
  // `zip64` gives the local header a ZIP64 block for sizes that may not fit.
  std::wstring WriteLocalHeader(const std::string& name, uint16_t method, uint16_t dosTime, uint16_t dosDate,
                                bool zip64);
  std::wstring Patch(uint64_t at, const unsigned char* bytes, size_t n);
  std::wstring Append(const void* bytes, size_t n);
  // `zip64Local`: the entry's local header carries a ZIP64 block.
  void AddCentralRecord(const ZipEntry& entry, bool zip64Local);
  std::wstring WriteZip64End(uint64_t directoryOffset);

  HANDLE file_;
  uint64_t base_;
  Compression compression_;
  uint64_t position_ = 0;  // bytes of the archive written so far
  uint64_t entries_ = 0;
  std::string directory_;  // central directory records, written by Finish
};

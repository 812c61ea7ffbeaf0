#pragma once
// Reads a ZIP archive from a byte source: the end record, the central
// directory, and each entry's data (stored, deflated or Zstandard) with its
// CRC-32 and sizes checked. Takes the ZIP64 records, so archives, entries and
// offsets past 4 GiB and more than 65535 entries. Sizes come from the central
// directory; the local header must agree with them and tells where the data
// starts. No Windows calls.
//
// Memory is flat: one output buffer and one input buffer for the data,
// whatever the entry sizes (no input buffer for a source in memory, which is
// read in place); names are read one entry at a time. The decoders are made
// once and kept for the next entry; a Zstandard entry adds its bounded
// window (see ZstdInflater).

#include <cstdint>
#include <memory>
#include <vector>

#include "container/byte_stream.h"
#include "container/zip_records.h"

class DeflateInflater;
class EntryDecoder;
class ZstdInflater;

enum class ZipDataResult {
  kOk,
  kUnsupportedMethod,  // not one of IsKnownMethod's
  kEncrypted,
  kDamaged,      // bad local header, data that cannot be read or inflated, CRC or size mismatch
  kSinkFailed,   // the sink refused bytes
};

class ZipReader {
 public:
  // Data comes out in steps of 64 KiB, as the unpacking has always written
  // it. Compressed data goes in in large reads: each read is a trip into
  // the system, and a Zstandard entry whose whole frame is in the input
  // decodes in one step when its output fits.
#ifndef TESSARA_FUZZ_SIZES
  static constexpr size_t kOutputBufferSize = 64 * 1024;
  static constexpr size_t kInputBufferSize = 256 * 1024;
#else
  // The fuzz build: steps small enough that inputs of a few kilobytes cross
  // every step boundary, and no large buffer is made for each input.
  static constexpr size_t kOutputBufferSize = 4 * 1024;
  static constexpr size_t kInputBufferSize = 1024;
#endif

  explicit ZipReader(ByteSource& source);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Finds the end record in the last 65557 bytes and checks every central
  // directory record against the archive's bounds. False when the source is
  // not a ZIP archive this reader can read: no end record, a damaged central
  // directory or ZIP64 record, or an archive spread over several disks.
  bool Open();
  uint64_t EntryCount() const { return end_.entries; }

  // The next entry in central directory order; false after the last one or
  // when it cannot be read.
  bool NextEntry(ZipEntry* entry);
  // Starts the entries again from the first one.
  void Rewind() {
    next_ = end_.directoryOffset;
    nextIndex_ = 0;
  }

  // Passes the entry's uncompressed bytes to the sink in pieces of at most
  // 64 KiB. On kDamaged the sink may already hold part of the data.
  ZipDataResult ReadEntryData(const ZipEntry& entry, ByteSink& sink);
  // Passes the entry's stored bytes, whatever the method, to the sink as
  // they are: for methods whose reader checks them itself.
  ZipDataResult ReadRawData(const ZipEntry& entry, ByteSink& sink);

 private:
  bool FindEndRecord(uint64_t* position);
  bool ReadZip64EndRecord(uint64_t endPosition, uint64_t* directoryLimit);
  bool CheckDirectory();
  bool ReadCentralRecord(uint64_t at, bool withName, ZipEntry* entry, uint64_t* next);
  bool LocalHeaderAgrees(const ZipEntry& entry, uint64_t* dataStart);
  ZipDataResult CopyStored(uint64_t dataStart, const ZipEntry& entry, ByteSink& sink);
  ZipDataResult Decode(uint64_t dataStart, const ZipEntry& entry, EntryDecoder& decoder, ByteSink& sink);
  // The n bytes at offset of the data: in place when they lie in memory,
  // else read into `buffer`; null when they cannot be read.
  const unsigned char* Piece(uint64_t offset, size_t n, unsigned char* buffer);

  ByteSource& source_;
  // The central directory and the entries' data are read in two places at
  // once (entry by entry): each has a window of its own.
  BufferedSource directory_;
  BufferedSource data_;
  ZipEndRecord end_;
  bool open_ = false;
  uint64_t next_ = 0;        // offset of the next central header
  uint64_t nextIndex_ = 0;
  std::vector<unsigned char> extra_;  // an extra field being read (at most 64 KiB)
  std::unique_ptr<unsigned char[]> output_;
  std::unique_ptr<unsigned char[]> input_;
  std::unique_ptr<DeflateInflater> deflate_;  // made at the first deflated entry
  std::unique_ptr<ZstdInflater> zstd_;        // made at the first Zstandard entry
};

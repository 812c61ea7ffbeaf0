#include "container/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "container/deflate_inflater.h"
#include "container/zstd_inflater.h"

namespace {

constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Marker16 = 0xFFFF;

}  // namespace

ZipReader::ZipReader(ByteSource& source) : source_(source), directory_(source), data_(source) {}
ZipReader::~ZipReader() = default;

bool ZipReader::FindEndRecord(uint64_t* position) {
  const uint64_t size = source_.Size();
  if (size < kEndRecordSize) return false;
  const size_t span = static_cast<size_t>(std::min<uint64_t>(size, kEndRecordSearchSpan));
  const uint64_t base = size - span;
  std::vector<unsigned char> tail(span);
  if (!source_.ReadAt(base, tail.data(), span)) return false;
  // A comment may hold bytes that look like an end record: prefer the record
  // whose comment reaches exactly to the end, else the last one that fits.
  bool found = false;
  for (size_t i = span - kEndRecordSize + 1; i-- > 0;) {
    if (Get32(&tail[i]) != kEndRecordSignature) continue;
    const size_t end = i + kEndRecordSize + Get16(&tail[i + 20]);
    if (end > span) continue;
    if (end == span) {
      *position = base + i;
      return true;
    }
    if (!found) {
      *position = base + i;
      found = true;
    }
  }
  return found;
}

bool ZipReader::Open() {
  open_ = false;
  uint64_t endPosition = 0;
  if (!FindEndRecord(&endPosition)) return false;
  unsigned char record[kEndRecordSize];
  if (!source_.ReadAt(endPosition, record, sizeof record)) return false;
  end_ = ParseEndRecord(record);
  if (end_.disk != 0 || end_.directoryDisk != 0 || end_.entriesOnDisk != end_.entries) return false;
  if (end_.entries == kZip64Marker16 || end_.directorySize == kZip64Marker32 ||
      end_.directoryOffset == kZip64Marker32) {
    return false;
  }
  if (endPosition >= kZip64LocatorSize) {
    unsigned char locator[4];
    if (source_.ReadAt(endPosition - kZip64LocatorSize, locator, sizeof locator) &&
        Get32(locator) == kZip64LocatorSignature) {
      return false;
    }
  }
  if (uint64_t{end_.directoryOffset} + end_.directorySize > endPosition) return false;
  if (!CheckDirectory()) return false;
  next_ = end_.directoryOffset;
  nextIndex_ = 0;
  open_ = true;
  return true;
}

// Walks the central directory once without keeping it, so that a damaged
// directory fails the open rather than an extraction half way.
bool ZipReader::CheckDirectory() {
  const uint64_t directoryEnd = uint64_t{end_.directoryOffset} + end_.directorySize;
  uint64_t at = end_.directoryOffset;
  for (uint32_t i = 0; i < end_.entries; ++i) {
    unsigned char header[kCentralHeaderSize];
    if (at + kCentralHeaderSize > directoryEnd || !directory_.ReadAt(at, header, sizeof header)) return false;
    if (Get32(header) != kCentralHeaderSignature) return false;
    size_t nameLength = 0, extraLength = 0, commentLength = 0;
    const ZipEntry e = ParseCentralHeader(header, &nameLength, &extraLength, &commentLength);
    if (e.compressedSize == kZip64Marker32 || e.size == kZip64Marker32 ||
        e.localHeaderOffset == kZip64Marker32 || Get16(header + 34) != 0) {
      return false;
    }
    if (uint64_t{e.localHeaderOffset} + kLocalHeaderSize > end_.directoryOffset) return false;
    at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (at > directoryEnd) return false;
  }
  return true;
}

bool ZipReader::NextEntry(ZipEntry* entry) {
  if (!open_ || nextIndex_ >= end_.entries) return false;
  unsigned char header[kCentralHeaderSize];
  if (!directory_.ReadAt(next_, header, sizeof header)) return false;
  size_t nameLength = 0, extraLength = 0, commentLength = 0;
  *entry = ParseCentralHeader(header, &nameLength, &extraLength, &commentLength);
  entry->name.resize(nameLength);
  if (nameLength > 0 && !directory_.ReadAt(next_ + kCentralHeaderSize, &entry->name[0], nameLength)) return false;
  next_ += kCentralHeaderSize + nameLength + extraLength + commentLength;
  ++nextIndex_;
  return true;
}

ZipDataResult ZipReader::ReadEntryData(const ZipEntry& entry, ByteSink& sink) {
  if (entry.IsEncrypted()) return ZipDataResult::kEncrypted;
  if (!IsKnownMethod(entry.method)) return ZipDataResult::kUnsupportedMethod;
  unsigned char local[kLocalHeaderSize];
  if (!data_.ReadAt(entry.localHeaderOffset, local, sizeof local) ||
      Get32(local) != kLocalHeaderSignature) {
    return ZipDataResult::kDamaged;
  }
  const uint64_t dataStart = uint64_t{entry.localHeaderOffset} + kLocalHeaderSize + Get16(local + 26) +
                             Get16(local + 28);
  // The data lies before the central directory.
  if (dataStart + entry.compressedSize > end_.directoryOffset) return ZipDataResult::kDamaged;
  if (!output_) output_.reset(new unsigned char[kOutputBufferSize]);
  switch (entry.method) {
    case kMethodStored:
      return CopyStored(dataStart, entry, sink);
    case kMethodDeflate: {
      DeflateInflater inflater;
      if (!inflater.ok()) return ZipDataResult::kDamaged;
      return Decode(dataStart, entry, inflater, sink);
    }
    case kMethodZstd:  // its decoder and window stay for the next entry
      if (!zstd_) zstd_.reset(new ZstdInflater);
      if (!zstd_->ok()) return ZipDataResult::kDamaged;
      zstd_->Restart();
      return Decode(dataStart, entry, *zstd_, sink);
    default:
      return ZipDataResult::kUnsupportedMethod;
  }
}

ZipDataResult ZipReader::CopyStored(uint64_t dataStart, const ZipEntry& entry, ByteSink& sink) {
  if (entry.compressedSize != entry.size) return ZipDataResult::kDamaged;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t done = 0;
  while (done < entry.size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kOutputBufferSize, entry.size - done));
    if (!data_.ReadAt(dataStart + done, output_.get(), n)) return ZipDataResult::kDamaged;
    crc = crc32(crc, output_.get(), static_cast<uInt>(n));
    if (!sink.Write(output_.get(), n)) return ZipDataResult::kSinkFailed;
    done += n;
  }
  return crc == entry.crc ? ZipDataResult::kOk : ZipDataResult::kDamaged;
}

ZipDataResult ZipReader::Decode(uint64_t dataStart, const ZipEntry& entry, EntryDecoder& decoder,
                                ByteSink& sink) {
  if (!input_) input_.reset(new unsigned char[kInputBufferSize]);
  const unsigned char* in = input_.get();
  size_t inLeft = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t consumed = 0;  // compressed bytes handed to the decoder
  uint64_t produced = 0;
  for (;;) {
    if (inLeft == 0 && consumed < entry.compressedSize) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kInputBufferSize, entry.compressedSize - consumed));
      if (!data_.ReadAt(dataStart + consumed, input_.get(), n)) return ZipDataResult::kDamaged;
      in = input_.get();
      inLeft = n;
      consumed += n;
    }
    size_t n = 0;
    const EntryDecoder::Step step = decoder.Decode(&in, &inLeft, output_.get(), kOutputBufferSize, &n);
    if (step == EntryDecoder::Step::kDamaged) return ZipDataResult::kDamaged;
    produced += n;
    // More data than the record promises: stop before writing it.
    if (produced > entry.size) return ZipDataResult::kDamaged;
    if (n > 0) {
      crc = crc32(crc, output_.get(), static_cast<uInt>(n));
      if (!sink.Write(output_.get(), n)) return ZipDataResult::kSinkFailed;
    }
    if (step == EntryDecoder::Step::kEnd) break;
    // No progress possible: the compressed data ended before the stream did.
    if (n == 0 && inLeft == 0 && consumed == entry.compressedSize) return ZipDataResult::kDamaged;
  }
  if (inLeft != 0 || consumed != entry.compressedSize || produced != entry.size || crc != entry.crc) {
    return ZipDataResult::kDamaged;
  }
  return ZipDataResult::kOk;
}

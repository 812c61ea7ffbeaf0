#include "container/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "container/deflate_inflater.h"
#include "container/zip64_records.h"
#include "container/zstd_inflater.h"

ZipReader::ZipReader(ByteSource& source) : source_(source), directory_(source), data_(source) {}
ZipReader::~ZipReader() = default;

bool ZipReader::FindEndRecord(uint64_t* position) {
  const uint64_t size = source_.Size();
  if (size < kEndRecordSize) return false;
  const size_t span = static_cast<size_t>(std::min<uint64_t>(size, kEndRecordSearchSpan));
  const uint64_t base = size - span;
  std::unique_ptr<unsigned char[]> copy;
  const unsigned char* tail = source_.View(base, span);
  if (tail == nullptr) {
    copy.reset(new unsigned char[span]);
    if (!source_.ReadAt(base, copy.get(), span)) return false;
    tail = copy.get();
  }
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
  uint64_t directoryLimit = endPosition;  // where the directory must end
  if (!ReadZip64EndRecord(endPosition, &directoryLimit)) return false;
  if (end_.disk != 0 || end_.directoryDisk != 0 || end_.entriesOnDisk != end_.entries) return false;
  if (end_.directorySize > directoryLimit || end_.directoryOffset > directoryLimit - end_.directorySize) return false;
  // Every entry takes a central header: a count that the directory cannot
  // hold is a lie, and would only make the walk below long.
  if (end_.entries > end_.directorySize / kCentralHeaderSize) return false;
  if (!CheckDirectory()) return false;
  Rewind();
  open_ = true;
  return true;
}

// A locator right before the end record leads to the ZIP64 end record, which
// then stands for the classic one and ends the directory. Without a locator
// the classic fields count as they stand. False for a locator or ZIP64 end
// record that cannot be trusted.
bool ZipReader::ReadZip64EndRecord(uint64_t endPosition, uint64_t* directoryLimit) {
  if (endPosition < kZip64LocatorSize) return true;
  const uint64_t locatorPosition = endPosition - kZip64LocatorSize;
  unsigned char locator[kZip64LocatorSize];
  if (!source_.ReadAt(locatorPosition, locator, sizeof locator) || Get32(locator) != kZip64LocatorSignature) {
    return true;
  }
  uint64_t at = 0;
  if (!ParseZip64Locator(locator, &at)) return false;
  // The record, with its extensible data, lies wholly before the locator.
  if (locatorPosition < kZip64EndRecordSize || at > locatorPosition - kZip64EndRecordSize) return false;
  unsigned char record[kZip64EndRecordSize];
  if (!source_.ReadAt(at, record, sizeof record) || !ApplyZip64EndRecord(record, &end_)) return false;
  if (Get64(record + 4) > locatorPosition - at - 12) return false;
  *directoryLimit = at;
  return true;
}

// Walks the central directory once without keeping it, so that a damaged
// directory fails the open rather than an extraction half way.
bool ZipReader::CheckDirectory() {
  const uint64_t directoryEnd = end_.directoryOffset + end_.directorySize;  // checked against overflow
  uint64_t at = end_.directoryOffset;
  for (uint64_t i = 0; i < end_.entries; ++i) {
    ZipEntry e;
    uint64_t next = 0;
    if (directoryEnd - at < kCentralHeaderSize || !ReadCentralRecord(at, false, &e, &next)) return false;
    if (end_.directoryOffset < kLocalHeaderSize || e.localHeaderOffset > end_.directoryOffset - kLocalHeaderSize) {
      return false;
    }
    if (next > directoryEnd) return false;
    at = next;
  }
  return true;
}

// The central header at `at`, its ZIP64 fields applied (and its name read
// when `withName`), and where the next one begins.
bool ZipReader::ReadCentralRecord(uint64_t at, bool withName, ZipEntry* entry, uint64_t* next) {
  unsigned char header[kCentralHeaderSize];
  if (!directory_.ReadAt(at, header, sizeof header) || Get32(header) != kCentralHeaderSignature) return false;
  size_t nameLength = 0, extraLength = 0, commentLength = 0;
  *entry = ParseCentralHeader(header, &nameLength, &extraLength, &commentLength);
  const uint16_t disk = CentralDiskStart(header);
  if (NeedsZip64Extra(*entry, disk)) {
    extra_.resize(extraLength);
    if (extraLength > 0 && !directory_.ReadAt(at + kCentralHeaderSize + nameLength, extra_.data(), extraLength)) {
      return false;
    }
    if (!ApplyZip64Extra(extra_.data(), extraLength, disk, entry)) return false;
  } else if (disk != 0) {
    return false;
  }
  entry->name.resize(withName ? nameLength : 0);
  if (withName && nameLength > 0 && !directory_.ReadAt(at + kCentralHeaderSize, &entry->name[0], nameLength)) {
    return false;
  }
  *next = at + kCentralHeaderSize + nameLength + extraLength + commentLength;
  return true;
}

bool ZipReader::NextEntry(ZipEntry* entry) {
  if (!open_ || nextIndex_ >= end_.entries) return false;
  uint64_t next = 0;
  if (!ReadCentralRecord(next_, true, entry, &next)) return false;
  next_ = next;
  ++nextIndex_;
  return true;
}

// The entry's local header: it must agree with the directory on the sizes,
// and it tells where the data starts, which must leave the data before the
// directory.
bool ZipReader::LocalHeaderAgrees(const ZipEntry& entry, uint64_t* dataStart) {
  if (end_.directoryOffset < kLocalHeaderSize || entry.localHeaderOffset > end_.directoryOffset - kLocalHeaderSize) {
    return false;
  }
  unsigned char local[kLocalHeaderSize];
  if (!data_.ReadAt(entry.localHeaderOffset, local, sizeof local) || Get32(local) != kLocalHeaderSignature) {
    return false;
  }
  const size_t nameLength = Get16(local + 26);
  const size_t extraLength = Get16(local + 28);
  const uint64_t extraStart = entry.localHeaderOffset + kLocalHeaderSize + nameLength;
  size_t extraRead = 0;
  if (LocalSizesMarked(local)) {
    extra_.resize(extraLength);
    if (extraLength > 0 && !data_.ReadAt(extraStart, extra_.data(), extraLength)) return false;
    extraRead = extraLength;
  }
  if (!LocalSizesAgree(local, extra_.data(), extraRead, entry)) return false;
  *dataStart = extraStart + extraLength;
  return *dataStart <= end_.directoryOffset && entry.compressedSize <= end_.directoryOffset - *dataStart;
}

ZipDataResult ZipReader::ReadEntryData(const ZipEntry& entry, ByteSink& sink) {
  if (entry.IsEncrypted()) return ZipDataResult::kEncrypted;
  if (!IsKnownMethod(entry.method)) return ZipDataResult::kUnsupportedMethod;
  uint64_t dataStart = 0;
  if (!LocalHeaderAgrees(entry, &dataStart)) return ZipDataResult::kDamaged;
  if (!output_) output_.reset(new unsigned char[kOutputBufferSize]);
  switch (entry.method) {
    case kMethodStored:
      return CopyStored(dataStart, entry, sink);
    case kMethodDeflate:  // its decoder and window stay for the next entry
      if (!deflate_) deflate_.reset(new DeflateInflater);
      if (!deflate_->ok()) return ZipDataResult::kDamaged;
      deflate_->Restart();
      return Decode(dataStart, entry, *deflate_, sink);
    case kMethodZstd:  // as deflate's
      if (!zstd_) zstd_.reset(new ZstdInflater);
      if (!zstd_->ok()) return ZipDataResult::kDamaged;
      zstd_->Restart();
      return Decode(dataStart, entry, *zstd_, sink);
    default:
      return ZipDataResult::kUnsupportedMethod;
  }
}

ZipDataResult ZipReader::ReadRawData(const ZipEntry& entry, ByteSink& sink) {
  if (entry.IsEncrypted()) return ZipDataResult::kEncrypted;
  uint64_t dataStart = 0;
  if (!LocalHeaderAgrees(entry, &dataStart)) return ZipDataResult::kDamaged;
  if (!output_) output_.reset(new unsigned char[kOutputBufferSize]);
  for (uint64_t done = 0; done < entry.compressedSize;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kOutputBufferSize, entry.compressedSize - done));
    const unsigned char* piece = Piece(dataStart + done, n, output_.get());
    if (piece == nullptr) return ZipDataResult::kDamaged;
    if (!sink.Write(piece, n)) return ZipDataResult::kSinkFailed;
    done += n;
  }
  return ZipDataResult::kOk;
}

const unsigned char* ZipReader::Piece(uint64_t offset, size_t n, unsigned char* buffer) {
  if (const unsigned char* inPlace = data_.View(offset, n)) return inPlace;
  return data_.ReadAt(offset, buffer, n) ? buffer : nullptr;
}

ZipDataResult ZipReader::CopyStored(uint64_t dataStart, const ZipEntry& entry, ByteSink& sink) {
  if (entry.compressedSize != entry.size) return ZipDataResult::kDamaged;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t done = 0;
  while (done < entry.size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kOutputBufferSize, entry.size - done));
    const unsigned char* piece = Piece(dataStart + done, n, output_.get());
    if (piece == nullptr) return ZipDataResult::kDamaged;
    crc = crc32(crc, piece, static_cast<uInt>(n));
    if (!sink.Write(piece, n)) return ZipDataResult::kSinkFailed;
    done += n;
  }
  return crc == entry.crc ? ZipDataResult::kOk : ZipDataResult::kDamaged;
}

ZipDataResult ZipReader::Decode(uint64_t dataStart, const ZipEntry& entry, EntryDecoder& decoder,
                                ByteSink& sink) {
  const unsigned char* in = output_.get();  // nothing in it yet; never null
  size_t inLeft = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t consumed = 0;  // compressed bytes handed to the decoder
  uint64_t produced = 0;
  for (;;) {
    if (inLeft == 0 && consumed < entry.compressedSize) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kInputBufferSize, entry.compressedSize - consumed));
      in = data_.View(dataStart + consumed, n);
      if (in == nullptr) {
        if (!input_) input_.reset(new unsigned char[kInputBufferSize]);
        if (!data_.ReadAt(dataStart + consumed, input_.get(), n)) return ZipDataResult::kDamaged;
        in = input_.get();
      }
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

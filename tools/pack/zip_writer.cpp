/*
 * Writes a ZIP archive front to back, with position_ as the one running offset: entry headers and
 * data go out through Append, while the matching central records collect in directory_ until
 * Finish writes them behind the last entry. A file's header goes out twice, first to hold its
 * place and then with the CRC and sizes known after compression. The counter, the directory text
 * and last_ change only once an entry is complete, and Finish must come after all entries.
 */
#include "tools/pack/zip_writer.h"

#include <zlib.h>

#include <memory>

#include "container/delta_format.h"
#include "container/zip64_records.h"
#include "tools/pack/entry_encoder.h"

namespace {

constexpr size_t kBufferSize = 65536;

// Turns each byte into the character of the same number, without decoding UTF-8. The step through
// unsigned char keeps a byte such as 0xE9 from being sign-extended to 0xFFE9.
std::wstring Widen(const std::string& s) {
  std::wstring out;
  for (const char c : s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// For 1 MiB (1048576 bytes) Zstandard gives 1048576 + 4096 + 131072 = 1183744, and deflate 1048576
// + 256 + 64 + 0 + 64 = 1048960.
uint64_t CompressBound(uint16_t method, uint64_t n) {
  if (method == kMethodStored) return n;
  if (method == kMethodZstd) return n + (n >> 8) + (128 << 10);
  return n + (n >> 12) + (n >> 14) + (n >> 25) + 64;
}

ZipWriter::ZipWriter(ArchiveOutput& out, uint64_t before, const Compression& compression)
    : out_(out), before_(before), compression_(compression) {}

// position_ moves only after a successful write, so it counts just the bytes that the output
// accepted.
std::wstring ZipWriter::Append(const void* bytes, size_t n) {
  std::wstring error = out_.WriteAt(position_, bytes, n);
  if (error.empty()) position_ += n;
  return error;
}

std::wstring ZipWriter::Append(const std::string& bytes) { return Append(bytes.data(), bytes.size()); }

// Must run before the entry's header is appended, because position_ at this moment becomes the
// header's offset.
ZipEntry ZipWriter::StartEntry(const std::string& name, uint16_t method, const EntryStamp& stamp) const {
  ZipEntry e;
  e.name = name;
  e.method = method;
  e.dosTime = stamp.dosTime;
  e.dosDate = stamp.dosDate;
  e.externalAttributes = stamp.attributes;
  e.localHeaderOffset = position_;
  return e;
}

std::wstring ZipWriter::AddFolder(const std::string& name, const EntryStamp& stamp) {
  // A ZIP header holds the name's length in 16 bits, so 65535 bytes is the longest name.
  if (name.size() > 0xFFFF) return L"entry name too long: " + Widen(name);
  ZipEntry e = StartEntry(name, kMethodStored, stamp);
  e.externalAttributes |= kAttributeFolder;
  const std::wstring error = Append(EncodeLocalHeader(e, false));
  if (!error.empty()) return error;
  directory_ += EncodeCentralHeader(e, false);
  ++entries_;
  last_ = e;
  return {};
}

std::wstring ZipWriter::AddFile(const std::string& name, const EntryStamp& stamp, FileInput& input) {
  if (name.size() > 0xFFFF) return L"entry name too long: " + Widen(name);
  const uint64_t start = position_;
  const size_t directory = directory_.size();
  std::wstring error = WriteFile(name, stamp, input, compression_);
  // An equal size also leads to the stored pass, so only a real saving keeps the compressed entry.
  // The error is tested first because a failed WriteFile leaves last_ at the entry before, and
  // Rewind is tried last, only when a second pass is wanted.
  if (!error.empty() || compression_.method != kMethodZstd || last_.compressedSize < last_.size || !input.Rewind()) {
    return error;
  }
  // Over the compressed entry, which is at least as long: the writes after
  // it, or Finish, cover what is left of it.
  position_ = start;
  // Takes back the central record and the count of the first pass; otherwise the file would be
  // listed twice.
  directory_.resize(directory);
  --entries_;
  return WriteFile(name, stamp, input, Compression{kMethodStored, 0});
}

std::wstring ZipWriter::WriteFile(const std::string& name, const EntryStamp& stamp, FileInput& input,
                                  const Compression& compression) {
  const uint64_t fileSize = input.Size();
  ZipEntry e = StartEntry(name, compression.method, stamp);
  e.externalAttributes &= ~kAttributeFolder;
  // The local header is written before the data: it takes a ZIP64 block
  // when the file, or what the compressor may make of it, could reach 4 GiB.
  const bool zip64Local = CompressBound(e.method, fileSize) >= kZip64Marker32;
  std::wstring error = Append(EncodeLocalHeader(e, zip64Local));
  if (!error.empty()) return error;
  const uint64_t dataStart = position_;

  const std::unique_ptr<EntryEncoder> encoder = MakeEntryEncoder(compression, fileSize);
  if (!encoder) return L"cannot start the compressor";
  const EntryEncoder::Emit emit = [this](const unsigned char* bytes, size_t n) { return Append(bytes, n); };
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t size = 0;
  // The read that returns 0 bytes still goes to the encoder, with last set, so that it can finish
  // its stream. A file of 65536 bytes thus takes two rounds, 65536 bytes and then 0, and the empty
  // round leaves the CRC unchanged.
  for (bool last = false; !last;) {
    size_t got = 0;
    if (!input.Read(buffer.get(), kBufferSize, &got)) return L"cannot read " + input.Path();
    last = got == 0;
    crc = crc32(crc, buffer.get(), static_cast<uInt>(got));
    size += got;
    error = encoder->Encode(buffer.get(), got, last, emit);
    if (!error.empty()) return error + L" (" + input.Path() + L")";
  }
  e.crc = static_cast<uint32_t>(crc);
  e.size = size;
  // The encoder's output reaches Append through `emit`, so the distance position_ has moved is the
  // compressed size.
  e.compressedSize = position_ - dataStart;
  if (size != fileSize) return L"file changed while packing: " + input.Path();
  if (!zip64Local && e.compressedSize >= kZip64Marker32) {
    return L"compressor made more than it may: " + input.Path();
  }
  // The header again, now with the CRC and sizes.
  const std::string header = EncodeLocalHeader(e, zip64Local);
  error = out_.WriteAt(e.localHeaderOffset, header.data(), header.size());
  if (!error.empty()) return error;
  directory_ += EncodeCentralHeader(e, zip64Local);
  ++entries_;
  last_ = e;
  return {};
}

std::wstring ZipWriter::AddDelta(const std::string& name, const EntryStamp& stamp, uint32_t crc, uint64_t size,
                                 const std::string& delta, uint16_t method) {
  if (name.size() > 0xFFFF) return L"entry name too long: " + Widen(name);
  // A delta makes at most kDeltaFileMax bytes, far below what needs ZIP64
  // sizes in its local header.
  if (delta.size() >= kZip64Marker32 || size >= kZip64Marker32) return L"delta larger than 4 GiB: " + Widen(name);
  // The CRC and both sizes are known beforehand, so this header is written once. `size` is that of
  // the file the delta makes; compressedSize is that of the delta itself.
  ZipEntry e = StartEntry(name, method, stamp);
  e.externalAttributes &= ~kAttributeFolder;
  e.crc = crc;
  e.size = size;
  e.compressedSize = delta.size();
  std::wstring error = Append(EncodeLocalHeader(e, false));
  if (error.empty()) error = Append(delta);
  if (!error.empty()) return error;
  directory_ += EncodeCentralHeader(e, false);
  ++entries_;
  last_ = e;
  return {};
}

std::wstring ZipWriter::Finish(uint64_t followingBytes, uint32_t alignment) {
  ZipEndRecord end;
  end.entries = end.entriesOnDisk = entries_;
  end.directorySize = directory_.size();
  // Taken before the directory is appended, while position_ is still where it will start.
  end.directoryOffset = position_;
  std::wstring error = Append(directory_);
  if (!error.empty()) return error;
  if (NeedsZip64End(end)) {
    error = Append(EncodeZip64End(end, position_));
    if (!error.empty()) return error;
  }
  const uint64_t length = before_ + position_ + kEndRecordSize + followingBytes;
  // A length of 1003 with alignment 8 leaves 3, so (8 - 3) % 8 = 5 blanks follow; the outer %
  // turns a full 8 into 0. `alignment` must lie between 1 and 65536, as it divides here and the
  // comment's length has 16 bits.
  end.commentLength = static_cast<uint16_t>((alignment - length % alignment) % alignment);
  error = Append(EncodeEndRecord(end));
  if (!error.empty() || end.commentLength == 0) return error;
  return Append(std::string(end.commentLength, ' '));
}

#include "tools/pack/zip_writer.h"

#include <zlib.h>

#include <memory>

#include "common/unique_handle.h"
#include "container/delta_format.h"
#include "container/zip64_records.h"
#include "container/zip_records.h"
#include "tools/pack/entry_encoder.h"

namespace {

constexpr uint16_t kVersion = 20;  // deflate; host 0 (attributes are Windows attributes)
// Needed to extract a Zstandard entry: the application note's level of its
// later methods (LZMA and the like).
constexpr uint16_t kVersionZstd = 63;
constexpr uint16_t kVersionZip64 = 45;
// Values from here on do not fit a classic field (this one is the marker).
constexpr uint64_t kLimit32 = kZip64Marker32;
constexpr uint16_t kLocalZip64BlockSize = 20;  // id, length, size, compressed size
constexpr size_t kBufferSize = 65536;
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

bool IsAscii(const std::string& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void DosTime(const FILETIME& utc, uint16_t* time, uint16_t* date) {
  FILETIME local{};
  WORD d = 0x21, t = 0;  // 1980-01-01 when the time cannot be converted
  if (::FileTimeToLocalFileTime(&utc, &local)) ::FileTimeToDosDateTime(&local, &d, &t);
  *time = t;
  *date = d;
}

std::wstring Widen(const std::string& s) {
  std::wstring out;
  for (const char c : s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

uint16_t VersionNeeded(uint16_t method, bool zip64) {
  if (method == kMethodZstd) return kVersionZstd;
  return zip64 ? kVersionZip64 : kVersion;
}

// The most that the compressor can make of `n` bytes, in 64 bits where the
// libraries' own bounds are 32 on Windows: zlib's bound for these settings
// and Zstandard's, each with room to spare.
uint64_t CompressBound(uint16_t method, uint64_t n) {
  if (method == kMethodZstd) return n + (n >> 8) + (128 << 10);
  return n + (n >> 12) + (n >> 14) + (n >> 25) + 64;
}

}  // namespace

ZipWriter::ZipWriter(HANDLE file, uint64_t base, const Compression& compression)
    : file_(file), base_(base), compression_(compression) {}

std::wstring ZipWriter::Append(const void* bytes, size_t n) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(base_ + position_);
  if (!::SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return L"cannot seek in the output file";
  DWORD written = 0;
  if (!::WriteFile(file_, bytes, static_cast<DWORD>(n), &written, nullptr) || written != n) {
    return L"cannot write the output file (error " + std::to_wstring(::GetLastError()) + L")";
  }
  position_ += n;
  return {};
}

std::wstring ZipWriter::Patch(uint64_t at, const unsigned char* bytes, size_t n) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(base_ + at);
  DWORD written = 0;
  if (!::SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) ||
      !::WriteFile(file_, bytes, static_cast<DWORD>(n), &written, nullptr) || written != n) {
    return L"cannot write the output file (error " + std::to_wstring(::GetLastError()) + L")";
  }
  return {};
}

std::wstring ZipWriter::WriteLocalHeader(const std::string& name, uint16_t method, uint16_t dosTime,
                                         uint16_t dosDate, bool zip64) {
  if (name.size() > 0xFFFF) return L"entry name too long: " + Widen(name);
  unsigned char h[kLocalHeaderSize] = {};
  Put32(h, kLocalHeaderSignature);
  Put16(h + 4, VersionNeeded(method, zip64));
  Put16(h + 6, IsAscii(name) ? 0 : kFlagUtf8Name);
  Put16(h + 8, method);
  Put16(h + 10, dosTime);
  Put16(h + 12, dosDate);
  // CRC and sizes (offsets 14 to 25, or the ZIP64 block) are filled in once
  // the data is written.
  Put16(h + 26, static_cast<uint16_t>(name.size()));
  unsigned char block[kLocalZip64BlockSize] = {};
  if (zip64) {
    Put32(h + 18, kZip64Marker32);
    Put32(h + 22, kZip64Marker32);
    Put16(h + 28, kLocalZip64BlockSize);
    Put16(block, kZip64ExtraId);
    Put16(block + 2, kLocalZip64BlockSize - 4);
  }
  std::wstring error = Append(h, sizeof h);
  if (error.empty()) error = Append(name.data(), name.size());
  if (error.empty() && zip64) error = Append(block, sizeof block);
  return error;
}

void ZipWriter::AddCentralRecord(const ZipEntry& r, bool zip64Local) {
  // Values that do not fit their field go to a ZIP64 block, in the format's
  // order; the field holds the marker.
  std::string block;
  auto field = [&block](uint64_t value) -> uint32_t {
    if (value < kLimit32) return static_cast<uint32_t>(value);
    unsigned char wide[8];
    Put64(wide, value);
    block.append(reinterpret_cast<const char*>(wide), sizeof wide);
    return kZip64Marker32;
  };
  const uint32_t size = field(r.size);
  const uint32_t compressed = field(r.compressedSize);
  const uint32_t offset = field(r.localHeaderOffset);
  const bool zip64 = zip64Local || !block.empty();
  const std::string& name = r.name;
  unsigned char h[kCentralHeaderSize] = {};
  Put32(h, kCentralHeaderSignature);
  Put16(h + 4, zip64 ? kVersionZip64 : kVersion);
  Put16(h + 6, VersionNeeded(r.method, zip64));
  Put16(h + 8, IsAscii(name) ? 0 : kFlagUtf8Name);
  Put16(h + 10, r.method);
  Put16(h + 12, r.dosTime);
  Put16(h + 14, r.dosDate);
  Put32(h + 16, r.crc);
  Put32(h + 20, compressed);
  Put32(h + 24, size);
  Put16(h + 28, static_cast<uint16_t>(name.size()));
  Put16(h + 30, static_cast<uint16_t>(block.empty() ? 0 : 4 + block.size()));
  Put32(h + 38, r.externalAttributes & kStoredAttributes);
  Put32(h + 42, offset);
  directory_.append(reinterpret_cast<const char*>(h), sizeof h);
  directory_.append(name);
  if (!block.empty()) {
    unsigned char head[4];
    Put16(head, kZip64ExtraId);
    Put16(head + 2, static_cast<uint16_t>(block.size()));
    directory_.append(reinterpret_cast<const char*>(head), sizeof head);
    directory_.append(block);
  }
  ++entries_;
}

std::wstring ZipWriter::AddFolder(const std::string& name, DWORD attributes, const FILETIME& modified) {
  ZipEntry r;
  r.name = name;
  r.method = kMethodStored;
  DosTime(modified, &r.dosTime, &r.dosDate);
  r.localHeaderOffset = position_;
  r.externalAttributes = attributes | FILE_ATTRIBUTE_DIRECTORY;
  const std::wstring error = WriteLocalHeader(name, r.method, r.dosTime, r.dosDate, false);
  if (!error.empty()) return error;
  AddCentralRecord(r, false);
  return {};
}

std::wstring ZipWriter::AddFile(const std::string& name, const std::wstring& sourcePath) {
  UniqueFile in(::CreateFileW(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) return L"cannot read " + sourcePath + L" (error " + std::to_wstring(::GetLastError()) + L")";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(in.get(), &info)) return L"cannot read " + sourcePath;
  const uint64_t fileSize = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  ZipEntry r;
  r.name = name;
  r.method = compression_.method;
  DosTime(info.ftLastWriteTime, &r.dosTime, &r.dosDate);
  r.localHeaderOffset = position_;
  r.externalAttributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_DIRECTORY;
  // The local header is written before the data: it takes a ZIP64 block
  // when the file, or what the compressor may make of it, could reach 4 GiB.
  const bool zip64Local = CompressBound(r.method, fileSize) >= kLimit32;
  std::wstring error = WriteLocalHeader(name, r.method, r.dosTime, r.dosDate, zip64Local);
  if (!error.empty()) return error;
  const uint64_t dataStart = position_;

  const std::unique_ptr<EntryEncoder> encoder = MakeEntryEncoder(compression_, fileSize);
  if (!encoder) return L"cannot start the compressor";
  const EntryEncoder::Emit emit = [this](const unsigned char* bytes, size_t n) { return Append(bytes, n); };
  std::unique_ptr<unsigned char[]> input(new unsigned char[kBufferSize]);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t size = 0;
  for (bool last = false; !last;) {
    DWORD got = 0;
    if (!::ReadFile(in.get(), input.get(), kBufferSize, &got, nullptr)) return L"cannot read " + sourcePath;
    last = got == 0;
    crc = crc32(crc, input.get(), got);
    size += got;
    error = encoder->Encode(input.get(), got, last, emit);
    if (!error.empty()) return error + L" (" + sourcePath + L")";
  }
  r.crc = static_cast<uint32_t>(crc);
  r.size = size;
  r.compressedSize = position_ - dataStart;
  if (size != fileSize) return L"file changed while packing: " + sourcePath;
  if (!zip64Local && r.compressedSize >= kLimit32) return L"compressor made more than it may: " + sourcePath;
  unsigned char fields[16];
  Put32(fields, r.crc);
  if (zip64Local) {
    error = Patch(r.localHeaderOffset + 14, fields, 4);
    Put64(fields, r.size);
    Put64(fields + 8, r.compressedSize);
    if (error.empty()) error = Patch(r.localHeaderOffset + kLocalHeaderSize + name.size() + 4, fields, 16);
  } else {
    Put32(fields + 4, static_cast<uint32_t>(r.compressedSize));
    Put32(fields + 8, static_cast<uint32_t>(r.size));
    error = Patch(r.localHeaderOffset + 14, fields, 12);
  }
  if (!error.empty()) return error;
  AddCentralRecord(r, zip64Local);
  return {};
}

std::wstring ZipWriter::AddDelta(const std::string& name, const std::wstring& sourcePath, uint32_t crc,
                                 uint32_t size, const std::string& delta) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(sourcePath.c_str(), GetFileExInfoStandard, &info)) return L"cannot read " + sourcePath;
  // A delta makes at most kDeltaFileMax bytes, far below what needs ZIP64
  // sizes in its local header.
  if (delta.size() >= kLimit32) return L"delta larger than 4 GiB: " + sourcePath;
  ZipEntry r;
  r.name = name;
  r.method = kMethodDelta;
  DosTime(info.ftLastWriteTime, &r.dosTime, &r.dosDate);
  r.localHeaderOffset = position_;
  r.externalAttributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_DIRECTORY;
  r.crc = crc;
  r.size = size;
  r.compressedSize = delta.size();
  std::wstring error = WriteLocalHeader(name, r.method, r.dosTime, r.dosDate, false);
  if (error.empty()) error = Append(delta.data(), delta.size());
  if (!error.empty()) return error;
  unsigned char fields[12];
  Put32(fields, r.crc);
  Put32(fields + 4, static_cast<uint32_t>(r.compressedSize));
  Put32(fields + 8, size);
  error = Patch(r.localHeaderOffset + 14, fields, sizeof fields);
  if (!error.empty()) return error;
  AddCentralRecord(r, false);
  return {};
}

// The ZIP64 end record and its locator, in front of the classic end record.
std::wstring ZipWriter::WriteZip64End(uint64_t directoryOffset) {
  unsigned char record[kZip64EndRecordSize + kZip64LocatorSize] = {};
  Put32(record, kZip64EndRecordSignature);
  Put64(record + 4, kZip64EndRecordSize - 12);
  Put16(record + 12, kVersionZip64);
  Put16(record + 14, kVersionZip64);
  Put64(record + 24, entries_);
  Put64(record + 32, entries_);
  Put64(record + 40, directory_.size());
  Put64(record + 48, directoryOffset);
  unsigned char* locator = record + kZip64EndRecordSize;
  Put32(locator, kZip64LocatorSignature);
  Put64(locator + 8, position_);  // where the record starts
  Put32(locator + 16, 1);
  return Append(record, sizeof record);
}

std::wstring ZipWriter::Finish(uint64_t followingBytes, uint32_t alignment) {
  const uint64_t directoryOffset = position_;
  std::wstring error = Append(directory_.data(), directory_.size());
  if (!error.empty()) return error;
  const bool zip64 = entries_ >= kZip64Marker16 || directory_.size() >= kLimit32 || directoryOffset >= kLimit32;
  if (zip64) {
    error = WriteZip64End(directoryOffset);
    if (!error.empty()) return error;
  }
  // Classic fields that cannot hold their value hold the marker.
  auto field16 = [](uint64_t v) { return static_cast<uint16_t>(v < kZip64Marker16 ? v : kZip64Marker16); };
  auto field32 = [](uint64_t v) { return static_cast<uint32_t>(v < kLimit32 ? v : kZip64Marker32); };
  unsigned char end[kEndRecordSize] = {};
  Put32(end, kEndRecordSignature);
  Put16(end + 8, field16(entries_));
  Put16(end + 10, field16(entries_));
  Put32(end + 12, field32(directory_.size()));
  Put32(end + 16, field32(directoryOffset));
  const uint64_t length = base_ + position_ + sizeof end + followingBytes;
  const uint32_t commentLength = static_cast<uint32_t>((alignment - length % alignment) % alignment);
  Put16(end + 20, static_cast<uint16_t>(commentLength));
  error = Append(end, sizeof end);
  if (!error.empty() || commentLength == 0) return error;
  const std::string comment(commentLength, ' ');
  return Append(comment.data(), comment.size());
}

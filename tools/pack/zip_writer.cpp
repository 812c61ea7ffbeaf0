#include "tools/pack/zip_writer.h"

#include <zlib.h>

#include <memory>

#include "common/unique_handle.h"
#include "container/zip_records.h"
#include "tools/pack/entry_encoder.h"

namespace {

constexpr uint16_t kVersion = 20;  // deflate; host 0 (attributes are Windows attributes)
// Needed to extract a Zstandard entry: the application note's level of its
// later methods (LZMA and the like).
constexpr uint16_t kVersionZstd = 63;
constexpr uint64_t kLimit32 = 0xFFFFFFFF;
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

uint16_t VersionNeeded(uint16_t method) { return method == kMethodZstd ? kVersionZstd : kVersion; }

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
                                         uint16_t dosDate) {
  if (entries_ >= 0xFFFF) return L"more than 65535 entries (the archive may not use ZIP64)";
  if (name.size() > 0xFFFF) return L"entry name too long: " + Widen(name);
  if (position_ >= kLimit32) return L"archive larger than 4 GiB (the archive may not use ZIP64)";
  unsigned char h[kLocalHeaderSize] = {};
  Put32(h, kLocalHeaderSignature);
  Put16(h + 4, VersionNeeded(method));
  Put16(h + 6, IsAscii(name) ? 0 : kFlagUtf8Name);
  Put16(h + 8, method);
  Put16(h + 10, dosTime);
  Put16(h + 12, dosDate);
  // CRC and sizes (offsets 14 to 25) are filled in once the data is written.
  Put16(h + 26, static_cast<uint16_t>(name.size()));
  std::wstring error = Append(h, sizeof h);
  if (error.empty()) error = Append(name.data(), name.size());
  return error;
}

void ZipWriter::AddCentralRecord(const std::string& name, uint16_t method, uint16_t dosTime, uint16_t dosDate,
                                 uint32_t crc, uint32_t compressed, uint32_t size, DWORD attributes,
                                 uint32_t offset) {
  unsigned char h[kCentralHeaderSize] = {};
  Put32(h, kCentralHeaderSignature);
  Put16(h + 4, kVersion);
  Put16(h + 6, VersionNeeded(method));
  Put16(h + 8, IsAscii(name) ? 0 : kFlagUtf8Name);
  Put16(h + 10, method);
  Put16(h + 12, dosTime);
  Put16(h + 14, dosDate);
  Put32(h + 16, crc);
  Put32(h + 20, compressed);
  Put32(h + 24, size);
  Put16(h + 28, static_cast<uint16_t>(name.size()));
  Put32(h + 38, attributes & kStoredAttributes);
  Put32(h + 42, offset);
  directory_.append(reinterpret_cast<const char*>(h), sizeof h);
  directory_.append(name);
  ++entries_;
}

std::wstring ZipWriter::AddFolder(const std::string& name, DWORD attributes, const FILETIME& modified) {
  uint16_t t = 0, d = 0;
  DosTime(modified, &t, &d);
  const uint64_t offset = position_;
  const std::wstring error = WriteLocalHeader(name, kMethodStored, t, d);
  if (!error.empty()) return error;
  AddCentralRecord(name, kMethodStored, t, d, 0, 0, 0, attributes | FILE_ATTRIBUTE_DIRECTORY,
                   static_cast<uint32_t>(offset));
  return {};
}

std::wstring ZipWriter::AddFile(const std::string& name, const std::wstring& sourcePath) {
  UniqueFile in(::CreateFileW(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) return L"cannot read " + sourcePath + L" (error " + std::to_wstring(::GetLastError()) + L")";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(in.get(), &info)) return L"cannot read " + sourcePath;
  if (info.nFileSizeHigh != 0 || info.nFileSizeLow == kLimit32) {
    return L"file of 4 GiB or more (the archive may not use ZIP64): " + sourcePath;
  }
  uint16_t t = 0, d = 0;
  DosTime(info.ftLastWriteTime, &t, &d);
  const uint64_t offset = position_;
  std::wstring error = WriteLocalHeader(name, compression_.method, t, d);
  if (!error.empty()) return error;
  const uint64_t dataStart = position_;

  const std::unique_ptr<EntryEncoder> encoder = MakeEntryEncoder(compression_, info.nFileSizeLow);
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
  const uint64_t compressed = position_ - dataStart;
  if (size != info.nFileSizeLow || compressed >= kLimit32 || position_ >= kLimit32) {
    return L"file changed while packing, or archive larger than 4 GiB: " + sourcePath;
  }
  unsigned char fields[12];
  Put32(fields, static_cast<uint32_t>(crc));
  Put32(fields + 4, static_cast<uint32_t>(compressed));
  Put32(fields + 8, static_cast<uint32_t>(size));
  error = Patch(offset + 14, fields, sizeof fields);
  if (!error.empty()) return error;
  AddCentralRecord(name, compression_.method, t, d, static_cast<uint32_t>(crc), static_cast<uint32_t>(compressed),
                   static_cast<uint32_t>(size), info.dwFileAttributes & ~FILE_ATTRIBUTE_DIRECTORY,
                   static_cast<uint32_t>(offset));
  return {};
}

std::wstring ZipWriter::Finish(uint64_t followingBytes, uint32_t alignment) {
  const uint64_t directoryOffset = position_;
  std::wstring error = Append(directory_.data(), directory_.size());
  if (!error.empty()) return error;
  if (position_ >= kLimit32) return L"archive larger than 4 GiB (the archive may not use ZIP64)";
  unsigned char end[kEndRecordSize] = {};
  Put32(end, kEndRecordSignature);
  Put16(end + 8, static_cast<uint16_t>(entries_));
  Put16(end + 10, static_cast<uint16_t>(entries_));
  Put32(end + 12, static_cast<uint32_t>(directory_.size()));
  Put32(end + 16, static_cast<uint32_t>(directoryOffset));
  const uint64_t length = base_ + position_ + sizeof end + followingBytes;
  const uint32_t commentLength = static_cast<uint32_t>((alignment - length % alignment) % alignment);
  Put16(end + 20, static_cast<uint16_t>(commentLength));
  error = Append(end, sizeof end);
  if (!error.empty() || commentLength == 0) return error;
  const std::string comment(commentLength, ' ');
  return Append(comment.data(), comment.size());
}

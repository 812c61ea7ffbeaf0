#include "container/payload_export.h"

#include <windows.h>

#include <array>
#include <vector>

#include "common/unique_handle.h"
#include "container/last_error.h"
#include "container/own_data_end.h"
#include "container/payload_trailer.h"

uint32_t ExportDataToExe(const std::wstring& target, const std::wstring& source) {
  // Share mode 0 on both: nobody may change the container or read a half
  // written archive while the copy runs.
  UniqueFile in(::CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) return LastErrorNotZero();
  UniqueFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return LastErrorNotZero();

  // A signed container's own data, trailer included, ends where its
  // certificate table begins; an unsigned one's at the file's end.
  const DWORD fileSize = ::GetFileSize(in.get(), nullptr);
  const uint32_t dataEnd = OwnDataEndOfFile(in.get(), fileSize);

  // A container without a readable trailer simply parses as offset 0.
  std::array<unsigned char, kTrailerSize> trailer{};
  DWORD got = 0;
  ::SetFilePointer(in.get(), -static_cast<LONG>(fileSize - dataEnd + kTrailerSize), nullptr, FILE_END);
  ::ReadFile(in.get(), trailer.data(), kTrailerSize, &got, nullptr);
  const int32_t offset = ParsePayloadOffset(trailer);
  // A negative offset fails here and leaves the position behind the trailer,
  // so nothing is copied.
  ::SetFilePointer(in.get(), offset, nullptr, FILE_BEGIN);
  // Bytes from here on count against the own data: a certificate table
  // behind the trailer never reaches the archive file either.
  const DWORD size = dataEnd;

  std::vector<unsigned char> buffer(kExportChunkSize);
  int64_t position = offset;
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(in.get(), buffer.data(), kExportChunkSize, &n, nullptr)) return LastErrorNotZero();
    if (n == 0) break;
    const DWORD end = ::SetFilePointer(out.get(), 0, nullptr, FILE_END);
    if (!::LockFile(out.get(), end, 0, n, 0)) return LastErrorNotZero();
    // The trailer may begin anywhere in the last chunk or two: its bytes
    // never reach the archive file.
    const uint32_t keep = ArchiveBytesInChunk(position, n, size);
    DWORD written = 0;
    if (keep > 0 && !::WriteFile(out.get(), buffer.data(), keep, &written, nullptr)) return LastErrorNotZero();
    position += n;
    if (!::UnlockFile(out.get(), end, 0, n, 0)) return LastErrorNotZero();
    if (n != kExportChunkSize) break;
  }
  return 0;
}

#include "container/payload_export.h"

#include <windows.h>

#include <vector>

#include "common/unique_handle.h"
#include "container/last_error.h"
#include "container/file_stream.h"
#include "container/payload_location.h"
#include "container/payload_trailer.h"

PhaseResult ExportDataToExe(const std::wstring& target, const std::wstring& source) {
  // Share mode 0: nobody may change the container while the copy runs.
  UniqueFile in(::CreateFileW(source.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in) return PhaseResult::Failed(LastErrorNotZero(), source);
  return ExportDataToExe(target, in.get(), source);
}

PhaseResult ExportDataToExe(const std::wstring& target, HANDLE in, const std::wstring& source) {
  const auto failedOn = [](const std::wstring& file) { return PhaseResult::Failed(LastErrorNotZero(), file); };
  // Share mode 0: nobody may read a half written archive.
  UniqueFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return failedOn(target);

  // The archive runs from the trailer's offset up to the trailer, which ends
  // the own data: a signed container's certificate table lies behind it. A
  // container without a readable trailer simply parses as offset 0.
  FileSource file(in);
  const PayloadLocation where = LocatePayload(file);
  // Sizes and positions are 64-bit all through: a payload may pass 4 GiB.
  const uint64_t dataEnd = where.dataEnd;
  const int32_t offset = where.offset;
  // A negative offset names no place in the file: the archive stays empty
  // (and then does not open as one).
  if (offset < 0) return PhaseResult::Done();
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  if (!::SetFilePointerEx(in, at, nullptr, FILE_BEGIN)) return failedOn(source);
  const LARGE_INTEGER zero{};
  int64_t position = offset;

  std::vector<unsigned char> buffer(kExportChunkSize);
  // Reading ends with the chunk that reaches the end of the own data: a
  // certificate table behind the trailer is never copied, and no chunk lies
  // wholly inside it.
  while (position < static_cast<int64_t>(dataEnd)) {
    DWORD n = 0;
    if (!::ReadFile(in, buffer.data(), kExportChunkSize, &n, nullptr)) return failedOn(source);
    if (n == 0) break;
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(out.get(), zero, &end, FILE_END)) return failedOn(target);
    if (!::LockFile(out.get(), end.LowPart, static_cast<DWORD>(end.HighPart), n, 0)) return failedOn(target);
    // The trailer may begin anywhere in the last chunk or two: its bytes
    // never reach the archive file.
    const uint32_t keep = ArchiveBytesInChunk(position, n, dataEnd);
    DWORD written = 0;
    if (keep > 0 && !::WriteFile(out.get(), buffer.data(), keep, &written, nullptr)) return failedOn(target);
    // A file's write takes all or fails; a short one would leave a hole.
    if (written != keep) return PhaseResult::Failed(ERROR_WRITE_FAULT, target);
    position += n;
    if (!::UnlockFile(out.get(), end.LowPart, static_cast<DWORD>(end.HighPart), n, 0)) return failedOn(target);
    if (n != kExportChunkSize) break;
  }
  // Data still on its way to the disk fails here, if anywhere.
  if (!::CloseHandle(out.release())) return failedOn(target);
  return PhaseResult::Done();
}

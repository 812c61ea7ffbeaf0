/*
 * Positions and writes each block in one call, so blocks may come in any order and revisit earlier
 * bytes; an empty result means success.
 */
#include "tools/pack/archive_file.h"

std::wstring ArchiveFile::WriteAt(uint64_t offset, const void* bytes, size_t n) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(start_ + offset);
  if (!::SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return L"cannot seek in the output file";
  DWORD written = 0;
  if (!::WriteFile(file_, bytes, static_cast<DWORD>(n), &written, nullptr) || written != n) {
    return L"cannot write the output file (error " + std::to_wstring(::GetLastError()) + L")";
  }
  return {};
}

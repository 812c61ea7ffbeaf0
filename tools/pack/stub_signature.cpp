/*
 * Opens the program, looks for its Security entry in the first kHeaderBytes bytes, cuts the file
 * where the certificate table starts and then overwrites the entry with eight zero bytes. Each
 * failing step returns its own text at once, and *dropped turns true only after the last write has
 * succeeded.
 */
#include "tools/pack/stub_signature.h"

#include <windows.h>

#include <array>

#include "common/unique_handle.h"
#include "container/certificate_table.h"

std::wstring DropSignature(const std::wstring& path, bool* dropped) {
  *dropped = false;
  // Share mode 0 keeps other processes from opening the file while it is cut and rewritten.
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return L"cannot open " + path + L" (error " + std::to_wstring(::GetLastError()) + L")";
  LARGE_INTEGER size{};
  std::array<unsigned char, kHeaderBytes> headers{};
  DWORD got = 0;
  if (!::GetFileSizeEx(file.get(), &size) ||
      !::ReadFile(file.get(), headers.data(), static_cast<DWORD>(headers.size()), &got, nullptr)) {
    return L"cannot read " + path;
  }
  SecurityEntry entry;
  // Only the `got` bytes really read are searched, as a file may be shorter than the buffer. No
  // entry, or one that is all zero, counts as success with *dropped still false.
  if (!ReadSecurityEntry(headers.data(), got, &entry) || (entry.tableStart == 0 && entry.tableSize == 0)) {
    return {};
  }
  // A table at the end goes; an entry that names no such table is cleared all
  // the same, so that signing the patch program starts from a clean entry.
  if (NamesCertificateTable(entry, static_cast<uint64_t>(size.QuadPart))) {
    LARGE_INTEGER at{};
    at.QuadPart = entry.tableStart;
    if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.get())) {
      return L"cannot cut the certificate table off " + path;
    }
  }
  const std::array<unsigned char, 8> cleared{};
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(entry.entryOffset);
  DWORD written = 0;
  if (!::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) ||
      !::WriteFile(file.get(), cleared.data(), static_cast<DWORD>(cleared.size()), &written, nullptr) ||
      written != cleared.size()) {
    return L"cannot clear the Security entry of " + path;
  }
  *dropped = true;
  return {};
}

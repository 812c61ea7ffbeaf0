/*
 * Reads a file into memory whole, or compares two files piece by piece without holding either in
 * full. The files are opened sharing read access only, so opening fails while another program has
 * one open for writing.
 */
#include "tools/pack/file_bytes.h"

#include <windows.h>

#include "common/unique_handle.h"

bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return false;
  bytes->clear();
  // The size only saves reallocations; the end of the file is where a read succeeds with zero
  // bytes.
  bytes->reserve(static_cast<size_t>(size.QuadPart));
  char buffer[65536];
  DWORD n = 0;
  for (;;) {
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return false;
    if (n == 0) return true;
    bytes->append(buffer, n);
  }
}

namespace {

// Fills `buffer` as far as the file goes; false when reading fails.
bool ReadFull(HANDLE file, char* buffer, DWORD capacity, DWORD* got) {
  *got = 0;
  // One ReadFile may give less than asked for. Reading on until the buffer is full makes a short
  // count mean the end of the file, which SameFileBytes relies on.
  while (*got < capacity) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer + *got, capacity - *got, &n, nullptr)) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

}  // namespace

bool SameFileBytes(const std::wstring& a, const std::wstring& b, bool* same) {
  UniqueFile first(::CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  UniqueFile second(::CreateFileW(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!first || !second) return false;
  LARGE_INTEGER sizeA{}, sizeB{};
  if (!::GetFileSizeEx(first.get(), &sizeA) || !::GetFileSizeEx(second.get(), &sizeB)) return false;
  *same = sizeA.QuadPart == sizeB.QuadPart;
  constexpr DWORD kPiece = 1 << 20;
  std::string x(kPiece, '\0'), y(kPiece, '\0');
  // Files of different size never enter the loop.
  while (*same) {
    DWORD gotA = 0, gotB = 0;
    if (!ReadFull(first.get(), &x[0], kPiece, &gotA) || !ReadFull(second.get(), &y[0], kPiece, &gotB)) return false;
    *same = gotA == gotB && x.compare(0, gotA, y, 0, gotB) == 0;
    // A file of exactly 1 MiB takes a second round, in which both counts are 0 and compare equal.
    if (gotA < kPiece) break;
  }
  return true;
}

/*
 * Asks Windows for the full path, retrying with a larger buffer until it fits.
 */
#include "common/full_path.h"

#include <windows.h>

#include <vector>

std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    // When the buffer is too small, n is the size needed, terminator included.
    buffer.resize(n + 1);
  }
}

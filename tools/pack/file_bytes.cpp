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
  bytes->reserve(static_cast<size_t>(size.QuadPart));
  char buffer[65536];
  DWORD n = 0;
  for (;;) {
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return false;
    if (n == 0) return true;
    bytes->append(buffer, n);
  }
}

/*
 * Gives the ZIP writer a file's bytes in order, with the size and stamp taken once at opening.
 * Open must succeed before Read or Rewind, which use its handle.
 */
#include "tools/pack/source_file.h"

#include "container/entry_stamp.h"

std::wstring SourceFile::Open() {
  // Sharing for reading only keeps writers out while the handle is open, so size_ goes on matching
  // the bytes read.
  file_.reset(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) return L"cannot read " + path_ + L" (error " + std::to_wstring(::GetLastError()) + L")";
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file_.get(), &info)) return L"cannot read " + path_;
  size_ = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp_ = StampOf(info.ftLastWriteTime, info.dwFileAttributes);
  return {};
}

bool SourceFile::Read(unsigned char* buffer, size_t capacity, size_t* got) {
  DWORD n = 0;
  // At the end of the file this succeeds with n at 0, so the end is told from a failure by *got.
  const bool read = ::ReadFile(file_.get(), buffer, static_cast<DWORD>(capacity), &n, nullptr) != FALSE;
  *got = n;
  return read;
}

bool SourceFile::Rewind() {
  LARGE_INTEGER start{};
  return ::SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadStamp(const std::wstring& path, EntryStamp* stamp) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return false;
  *stamp = StampOf(info.ftLastWriteTime, info.dwFileAttributes);
  return true;
}

#include "system/file_copy.h"

#include "common/unique_handle.h"

namespace {

// Big enough that most payload files take one read and one write.
constexpr size_t kCopyBufferSize = 256 * 1024;

// The attributes a new file can be given at creation; FILE_ATTRIBUTE_NORMAL
// stands for none of them.
constexpr DWORD kCreatableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD CreationAttributes(DWORD source) {
  const DWORD kept = source & kCreatableAttributes;
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// A target left with only part of its bytes goes: a half-written program
// file must not pass for an installed one.
uint32_t Abandon(UniqueFile& out, const std::wstring& target, DWORD error) {
  out.reset();
  ::DeleteFileW(target.c_str());
  return error;
}

}  // namespace

uint32_t CopyOneFileData(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                         std::vector<unsigned char>& buffer) {
  // The source's stamp comes from the enumeration rather than from a query
  // of the open file: under Wine that query costs more than the copy of a
  // small file.
  // A source that another program still has open for writing is read all
  // the same, as the system's copy does.
  UniqueFile in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return ::GetLastError();
  // Nobody else may touch the target while it is written, as with the
  // system's copy; a target held open by a program fails here, untouched.
  UniqueFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               CreationAttributes(stamp.attributes), nullptr));
  if (!out) return ::GetLastError();
  if (buffer.size() < kCopyBufferSize) {
    try {
      buffer.resize(kCopyBufferSize);
    } catch (...) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return Abandon(out, target, ::GetLastError());
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!::WriteFile(out.get(), buffer.data(), got, &written, nullptr)) {
      return Abandon(out, target, ::GetLastError());
    }
    if (written != got) return Abandon(out, target, ERROR_WRITE_FAULT);
  }
  ::SetFileTime(out.get(), nullptr, nullptr, &stamp.lastWrite);
  return 0;
}

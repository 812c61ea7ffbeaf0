#include "system/file_copy.h"

#include "common/unique_handle.h"
#include "system/install_target.h"

namespace {

// The attributes a new file can be given at creation; FILE_ATTRIBUTE_NORMAL
// stands for none of them.
constexpr DWORD kCreatableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD CreationAttributes(DWORD source) {
  const DWORD kept = source & kCreatableAttributes;
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

uint32_t CopyOneFileData(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                         DWORD disposition, unsigned char* buffer, size_t bufferSize) {
  // A source that another program still has open for writing is read all
  // the same, as the system's copy does.
  UniqueFile in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return ::GetLastError();
  // Nobody else may touch the target while it is written, as with the
  // system's copy; a target held open by a program fails here, untouched.
  UniqueFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                               CreationAttributes(stamp.attributes), nullptr));
  if (!out) return ::GetLastError();
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in.get(), buffer, static_cast<DWORD>(bufferSize), &got, nullptr)) {
      return AbandonTarget(out, target, ::GetLastError());
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!::WriteFile(out.get(), buffer, got, &written, nullptr)) {
      return AbandonTarget(out, target, ::GetLastError());
    }
    if (written != got) return AbandonTarget(out, target, ERROR_WRITE_FAULT);
  }
  ::SetFileTime(out.get(), nullptr, nullptr, &stamp.lastWrite);
  return 0;
}

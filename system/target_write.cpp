#include "system/target_write.h"

#include "common/unique_handle.h"
#include "system/install_target.h"

namespace {

// The attributes a new file can be given at creation; FILE_ATTRIBUTE_NORMAL
// stands for none of them. A file held in the archive brings the attributes
// that its unpacked copy would have had, which are all among these.
constexpr DWORD kCreatableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD CreationAttributes(DWORD source) {
  const DWORD kept = source & kCreatableAttributes;
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

uint32_t Write(FileBytes& bytes, const std::wstring& target, const SourceStamp& stamp, DWORD disposition) {
  if (const uint32_t error = bytes.Open()) return error;
  // Nobody else may touch the target while it is written, as with the
  // system's copy; a target held open by a program fails here, untouched.
  UniqueFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                               CreationAttributes(stamp.attributes), nullptr));
  if (!out) return ::GetLastError();
  if (const uint32_t error = bytes.WriteTo(out.get())) return AbandonTarget(out, target, error);
  // After the data: writing would move the time on again. A time that
  // cannot be set fails the file, as it fails the unpacking; the file,
  // whole, stays.
  if (stamp.lastWrite && !::SetFileTime(out.get(), nullptr, nullptr, &*stamp.lastWrite)) {
    const DWORD error = ::GetLastError();
    return error != 0 ? error : ERROR_WRITE_FAULT;
  }
  return 0;
}

}  // namespace

uint32_t WriteNewTarget(FileBytes& bytes, const std::wstring& target, const SourceStamp& stamp) {
  return Write(bytes, target, stamp, CREATE_NEW);
}

uint32_t WriteOverTarget(FileBytes& bytes, const std::wstring& target, const SourceStamp& stamp, DWORD before) {
  const OpenedUpTarget opened(target, before);
  return Write(bytes, target, stamp, CREATE_ALWAYS);
}

uint32_t WriteTarget(FileBytes& bytes, const std::wstring& target, const SourceStamp& stamp) {
  const uint32_t made = WriteNewTarget(bytes, target, stamp);
  if (made != ERROR_FILE_EXISTS) return made;
  return WriteOverTarget(bytes, target, stamp, ::GetFileAttributesW(target.c_str()));
}

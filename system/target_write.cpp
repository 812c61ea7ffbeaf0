#include "system/target_write.h"

#include "common/unique_handle.h"
#include "system/install_target.h"
#include "system/own_access_rules.h"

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

}  // namespace

uint32_t WriteStagedFile(FileBytes& bytes, const std::wstring& staged, const SourceStamp& stamp) {
  if (const uint32_t error = bytes.Open()) return error;
  UniqueFile out(::CreateFileW(staged.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr, CREATE_NEW,
                               CreationAttributes(stamp.attributes), nullptr));
  if (!out) return ::GetLastError();
  if (const uint32_t error = bytes.WriteTo(out.get())) return AbandonTarget(out, staged, error);
  // After the data: writing would move the time on again. A time that
  // cannot be set fails the file, as it fails the unpacking.
  if (stamp.lastWrite && !::SetFileTime(out.get(), nullptr, nullptr, &*stamp.lastWrite)) {
    const DWORD error = ::GetLastError();
    return AbandonTarget(out, staged, error != 0 ? error : ERROR_WRITE_FAULT);
  }
  if (!::FlushFileBuffers(out.get())) {
    const DWORD error = ::GetLastError();
    return AbandonTarget(out, staged, error != 0 ? error : ERROR_WRITE_FAULT);
  }
  // Where the folder already hands the staged file the same rules (and
  // always under Wine, which makes one list up from the file's mode), they
  // are not set again: two more calls on every file of a large patch.
  const auto ownRules = stamp.rulesOf.empty() ? nullptr : OwnAccessRules::Of(stamp.rulesOf);
  const bool sameRules = ownRules && ownRules->AreThoseOf(out.get());
  out.reset();
  if (ownRules && !sameRules) {
    if (const uint32_t error = ownRules->ApplyTo(staged)) return AbandonTarget(out, staged, error);
    // Said again: Wine lets an access list decide the read-only attribute.
    if (!::SetFileAttributesW(staged.c_str(), CreationAttributes(stamp.attributes))) {
      const DWORD error = ::GetLastError();
      return AbandonTarget(out, staged, error != 0 ? error : ERROR_WRITE_FAULT);
    }
  }
  return 0;
}

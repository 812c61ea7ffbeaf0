#pragma once
// What putting one file in place does to its target, whether the file comes
// from the work folder (CopyFolderTree) or straight from the archive
// (InstallHeldFolder): the trace line, the opening up of an existing target,
// and the removal of a target that could not be written to its end.

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/remove_file.h"
#include "common/trace.h"
#include "common/unique_handle.h"

inline void TraceInstall(const std::wstring& source, const std::wstring& target) {
  TraceLine(L"Vesk : copy " + source + L" to " + target);
}

// A target left with only part of its bytes goes: a half-written program
// file must not pass for an installed one. Closes it, removes it (it may
// have been made read-only) and passes `error` on.
inline uint32_t AbandonTarget(UniqueFile& out, const std::wstring& target, uint32_t error) {
  out.reset();
  RemoveMadeFile(target);
  return error;
}

// An existing target opened up for a copy onto it: a read-only, hidden or
// system file cannot be replaced as it is. It gets its own attributes back
// when the copy is over, whether the copy succeeded or failed, so that a
// product file that could not be replaced is left as it was.
class OpenedUpTarget {
 public:
  // `before`: the target's attributes, or INVALID_FILE_ATTRIBUTES for a
  // target that is not there (nothing to open up or give back).
  OpenedUpTarget(std::wstring target, DWORD before) : target_(std::move(target)), before_(before) {
    if (before_ != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Keeps the caller's last-error value: a failure's code is often read
  // after this has gone. A target removed meanwhile stays removed.
  ~OpenedUpTarget() {
    if (before_ == INVALID_FILE_ATTRIBUTES) return;
    const DWORD error = ::GetLastError();
    ::SetFileAttributesW(target_.c_str(), before_);
    ::SetLastError(error);
  }
  OpenedUpTarget(const OpenedUpTarget&) = delete;
  OpenedUpTarget& operator=(const OpenedUpTarget&) = delete;

 private:
  const std::wstring target_;
  const DWORD before_;
};

#pragma once
// An existing target opened up for a copy onto it: a read-only, hidden or
// system file cannot be replaced as it is. It gets its own attributes back
// when the copy is over, whether the copy succeeded or failed, so that a
// product file that could not be replaced is left as it was.

#include <windows.h>

#include <string>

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

/*
 * Swaps the process-wide standard handle in its constructor and puts the former one back in its
 * destructor, so captures that overlap must end in the reverse order of their start.
 */
#pragma once
// Diverts the process's standard-output handle into a file while it lives.

#include <windows.h>

#include <string>

#include "common/unique_handle.h"

class StdoutCapture {
 public:
  explicit StdoutCapture(const std::wstring& file)
      : file_(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
        previous_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, file_.get());
  }
  // Runs before file_ closes its handle.
  ~StdoutCapture() { ::SetStdHandle(STD_OUTPUT_HANDLE, previous_); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

 private:
  UniqueFile file_;
  // Borrowed, so never closed here.
  HANDLE previous_;
};

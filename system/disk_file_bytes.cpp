#include "system/disk_file_bytes.h"

uint32_t DiskFileBytes::Open() {
  if (in_) return 0;
  // A source that another program still has open for writing is read all
  // the same, as the system's copy does.
  in_.reset(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  return in_ ? 0 : ::GetLastError();
}

uint32_t DiskFileBytes::WriteTo(HANDLE out) {
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in_.get(), buffer_, static_cast<DWORD>(bufferSize_), &got, nullptr)) return ::GetLastError();
    if (got == 0) return 0;
    DWORD written = 0;
    if (!::WriteFile(out, buffer_, got, &written, nullptr)) return ::GetLastError();
    if (written != got) return ERROR_WRITE_FAULT;
  }
}

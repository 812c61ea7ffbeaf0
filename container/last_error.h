#pragma once
// The calling thread's last Windows error, never 0: a failed call that left
// no code still reports a failure.

#include <windows.h>

#include <cstdint>

inline uint32_t LastErrorNotZero() {
  const DWORD error = ::GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

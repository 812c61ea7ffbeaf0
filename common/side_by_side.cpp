/*
 * Runs one callable on the calling thread and, where several processors are allowed, on a helper
 * too.
 */
#include "common/side_by_side.h"

#include <windows.h>

#include "common/unique_handle.h"

namespace {

// The helper calls only file functions: a small stack does.
constexpr SIZE_T kHelperStack = 256 * 1024;

DWORD WINAPI HelperMain(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

bool CanRunSideBySide() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return false;
  // Clears the lowest set bit: 4 & 3 gives 0 (one processor), 6 & 5 gives 4 (two).
  return (process & (process - 1)) != 0;  // more than one bit set
}

void RunSideBySide(const std::function<void()>& work) {
  UniqueFile helper;
  if (CanRunSideBySide()) {
    helper.reset(::CreateThread(nullptr, kHelperStack, HelperMain, const_cast<std::function<void()>*>(&work),
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  }
  work();
  // The helper uses the caller's work through a pointer, so it must end before this returns.
  if (helper) ::WaitForSingleObject(helper.get(), INFINITE);
}

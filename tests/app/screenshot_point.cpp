/*
 * Holds a test still, through two marker files, while an outside script photographs its windows.
 */
#include "tests/app/screenshot_point.h"

#include <windows.h>

#include <string>

#include "tests/app/watched_program.h"
#include "tests/support/files.h"

void ScreenshotPoint(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  if (!::GetEnvironmentVariableW(L"TESSARA_SCREENSHOT_DIR", folder, MAX_PATH)) return;
  const std::wstring base = std::wstring(folder) + L"\\" + name;
  ::Sleep(500);  // let the windows finish painting
  WriteBytes(base + L".ready", "");
  // Without an answer the test simply goes on after 30 seconds.
  WaitUntil([&] { return Exists(base + L".done"); }, 30000);
}

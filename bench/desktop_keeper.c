/* Keeps the Wine desktop of the benchmark's prefix up between timed runs:
 * Wine ends its desktop process a few seconds after the last program with a
 * window ends, and the next program that opens one would pay for starting it
 * again, inside its timed run. Holds one hidden window until it is ended. */
#include <windows.h>

int wmain(void) {
  HWND window = CreateWindowExW(0, L"STATIC", L"tessara-bench-desktop-keeper", 0, 0, 0, 0, 0, NULL, NULL,
                                GetModuleHandleW(NULL), NULL);
  if (!window) return 1;
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

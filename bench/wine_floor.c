/* The Wine floor of the patch benchmark: a Windows program (GUI subsystem,
 * as installers are) that does the least an installer does, one file copy,
 * so that its time under Wine is what any installer pays for starting and
 * ending there.
 *   tessara-wine-floor SOURCE TARGET
 * Exit status 0 when the file was copied, 1 when not, 2 on wrong use. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  return CopyFileW(argv[1], argv[2], FALSE) ? 0 : 1;
}

// Times one container operation inside a Windows process and reports the
// process's peak working set:
//   container-bench export TARGET SOURCE | extract ARCHIVE FOLDER | idle
// Prints "<milliseconds> <peak working set KiB> <result>".

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "container/payload_export.h"
#include "container/zip_extract.h"

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (!(mode == L"idle" || ((mode == L"export" || mode == L"extract") && argc == 4))) {
    std::fputs("usage: container-bench export TARGET SOURCE | extract ARCHIVE FOLDER | idle\n", stderr);
    return 2;
  }
  LARGE_INTEGER frequency{}, start{}, end{};
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  long long result = 0;
  if (mode == L"export") result = ExportDataToExe(argv[2], argv[3]).error;
  if (mode == L"extract") result = ExtractZipFile(argv[2], argv[3]).done ? 1 : 0;
  ::QueryPerformanceCounter(&end);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  std::printf("%lld %llu %lld\n", (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart,
              static_cast<unsigned long long>(counters.PeakWorkingSetSize / 1024), result);
  return 0;
}

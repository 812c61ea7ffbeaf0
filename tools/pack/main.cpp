// tessara-pack: builds patch programs from a built Tessara.exe and a patch
// folder, and shows what a patch program carries. See README.md.

#include <windows.h>

#include <vector>

#include "tools/pack/console.h"
#include "tools/pack/explain.h"
#include "tools/pack/inspect.h"
#include "tools/pack/pack.h"
#include "tools/pack/pack_options.h"

int wmain(int argc, wchar_t** argv) {
  try {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    PackOptions options;
    const std::wstring problem = ParsePackOptions(args, &options);
    if (!problem.empty()) {
      PrintError(problem);
      PrintOut(kPackUsage);
      return 1;
    }
    if (options.help) {
      PrintOut(kPackUsage);
      return 0;
    }
    if (options.inspect) return InspectContainer(options.out);
    if (options.explain) return ExplainContainer(options.out, {options.strict, options.files});
    return PackContainer(options);
  } catch (...) {
    PrintError(L"out of memory");
    return 2;
  }
}

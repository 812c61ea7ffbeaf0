#include "system/program_shutdown.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "common/text.h"
#include "system/stop_lists.h"

namespace {

std::atomic<StopCommandRunner> g_runner{nullptr};

// The command interpreter of the system folder; empty if that is unknown.
std::wstring CommandInterpreterPath() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return JoinPath(folder, L"cmd.exe");
}

void RunStopList(const std::vector<std::wstring>& commands) {
  const std::wstring interpreter = CommandInterpreterPath();
  // Without a known interpreter nothing runs: falling back to a bare
  // "cmd.exe" would reopen the search that the full path closes.
  if (interpreter.empty()) return;
  StopCommandRunner run = g_runner.load();
  if (run == nullptr) run = &RunHiddenProgramAndWait;
  // No result is looked at: a stop command fails whenever its program is
  // not running, and one that is still running makes its files' copy fail
  // (a sharing violation), which fails the run.
  for (const std::wstring& command : commands) run(interpreter, command);
}

}  // namespace

void StopHaldenPrograms() { RunStopList(StopCommands(StopList::kHalden)); }

void StopPylonPrograms() { RunStopList(StopCommands(StopList::kPylon)); }

StopCommandRunner SetStopCommandRunner(StopCommandRunner runner) { return g_runner.exchange(runner); }

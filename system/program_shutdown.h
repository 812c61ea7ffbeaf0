#pragma once
// Stops the product's programs with fixed stop lists, and runs programs
// hidden while waiting for them.

#include <string>

void StopHaldenPrograms();
void StopPylonPrograms();

// Runs a whole command line with a hidden window and waits for it to end
// (200 ms polls). The process's exit code, or -1 when it cannot start.
int RunHiddenAndWait(const std::wstring& commandLine);

#pragma once
// Stops the product's programs with fixed stop lists, and runs programs
// hidden while waiting for them.

#include <string>

// Each runs its list's command lines in order, each to its end; results are
// ignored and no step is skipped. The command interpreter is started by its
// full path in the system folder, never looked up by a bare "cmd.exe" (which
// would find one planted in the installer's or the current folder).
void StopHaldenPrograms();
void StopPylonPrograms();

// Runs a whole command line with a hidden window and waits for it to end
// (200 ms polls). The process's exit code, or -1 when it cannot start.
int RunHiddenAndWait(const std::wstring& commandLine);

// The same with the program file named apart from the command line; an
// empty applicationPath leaves the choice to the command line.
int RunHiddenProgramAndWait(const std::wstring& applicationPath, const std::wstring& commandLine);

// How the stop lists run one command. Tests replace it to record what runs;
// nullptr restores RunHiddenProgramAndWait. Returns the previous runner.
using StopCommandRunner = int (*)(const std::wstring& applicationPath,
                                  const std::wstring& commandLine);
StopCommandRunner SetStopCommandRunner(StopCommandRunner runner);

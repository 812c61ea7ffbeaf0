#pragma once
// The fixed stop lists: the product's programs that each ends, and the
// command lines that end them, in the order they run. Each command is handed
// to the command interpreter. No Windows calls.

#include <string>
#include <vector>

enum class StopList { kHalden, kPylon };

// The programs the list ends with their trees, in the order it ends them.
std::vector<std::wstring> ProgramsEndedBy(StopList list);

// The list's command lines: the launch keeper told to stop, then each of
// ProgramsEndedBy ended.
std::vector<std::wstring> StopCommands(StopList list);

#pragma once
// A staged file left to replace its target when Windows restarts: the
// machine's pending file operations (the Session Manager's
// PendingFileRenameOperations), asked for and read back.

#include <cstdint>
#include <string>
#include <vector>

#include "system/restart_rules.h"

// Asks Windows to rename `staged` onto `target` at the next restart,
// replacing it. 0, or the error (no rights to the pending operations, say).
uint32_t ScheduleReplacementAtRestart(const std::wstring& staged, const std::wstring& target);

// The machine's pending file operations; none where there are none or they
// cannot be read.
std::vector<PendingRename> MachinePendingRenames();

// The file that a copy left to replace `target` at the next restart
// (PendingReplacementOf), else `target` itself: the newest version of it.
std::wstring NewestVersionOf(const std::wstring& target);

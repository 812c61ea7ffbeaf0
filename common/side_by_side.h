#pragma once
// Work that two threads share, each taking the next piece itself: run on
// this thread and on one helper at once. Under Wine every file operation
// waits on the server and on a look-up of its names, so two in flight take
// less time than two in a row.

#include <functional>

// Whether helper threads pay: only where this process may use more than one
// processor; on one they would only take turns.
bool CanRunSideBySide();

// Runs `work` on this thread and, where helpers pay and one can start, on a
// helper at the same time; returns once both runs are over. `work` must be
// safe to run twice at once, and must not throw.
void RunSideBySide(const std::function<void()>& work);

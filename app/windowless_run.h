#pragma once
// A silent run whose progress dialog could not be made (no display, no
// desktop heap left in a service's session): the run goes on without it,
// on a worker thread of its own, with a host that has no window. Silent
// runs show nothing, so the result record and the exit status are those of
// the same run with its dialog. The install-path dialog still needs a
// window: where none can be made, the run ends as if it had been cancelled.

#include <string>

// Runs the patch start to end and returns the process exit status: the
// run's outcome code, or kExitCouldNotStart when no worker could start.
int RunWithoutWindow(const std::wstring& logPath);

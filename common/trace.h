#pragma once
// Trace lines of a run. They go to the debugger output; tests may divert them.

#include <string>

void TraceLine(const std::wstring& line);

// Replaces where trace lines go; nullptr restores the debugger output.
// Returns the previous sink.
using TraceSink = void (*)(const std::wstring& line);
TraceSink SetTraceSink(TraceSink sink);

/*
 * Routes trace lines to a replaceable sink, or else to the debugger.
 */
#include "common/trace.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<TraceSink> g_sink{nullptr};
}

void TraceLine(const std::wstring& line) {
  // Loaded once, so a concurrent swap cannot null it before the call.
  if (TraceSink sink = g_sink.load()) {
    sink(line);
    return;
  }
  ::OutputDebugStringW(line.c_str());
}

TraceSink SetTraceSink(TraceSink sink) { return g_sink.exchange(sink); }

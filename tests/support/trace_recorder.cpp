/*
 * Gathers trace lines in one global, mutex-guarded list: constructing a recorder empties it and
 * installs Record as the sink, and destruction removes the sink but keeps the lines.
 */
#include "tests/support/trace_recorder.h"

#include <mutex>

#include "common/trace.h"

namespace {
std::mutex g_mutex;
std::vector<std::wstring> g_lines;
void Record(const std::wstring& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(line);
}
}  // namespace

TraceRecorder::TraceRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
  SetTraceSink(&Record);
}

TraceRecorder::~TraceRecorder() { SetTraceSink(nullptr); }

std::vector<std::wstring> TraceRecorder::Lines() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

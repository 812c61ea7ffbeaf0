#pragma once
// Collects the program's trace lines while it lives.

#include <string>
#include <vector>

class TraceRecorder {
 public:
  TraceRecorder();
  ~TraceRecorder();
  std::vector<std::wstring> Lines() const;
};

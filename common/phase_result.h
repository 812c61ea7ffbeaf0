#pragma once
// How a phase of a run reports: its outcome, the Windows error that made it
// fail (0 when there is no such code) and where it happened (the file or
// folder that could not be written; empty when there is no single one).
// Pure (no Windows calls).

#include <cstdint>
#include <string>
#include <utility>

struct PhaseResult {
  bool done = true;
  uint32_t error = 0;
  std::wstring where;
  // What went wrong, in words, where the error alone would not say it (the
  // record's ErrorDetail puts it before the error); empty for most failures.
  std::wstring cause;

  static PhaseResult Done() { return {}; }
  static PhaseResult Failed(uint32_t error, std::wstring where = {}) { return {false, error, std::move(where), {}}; }
  // A Windows error code with 0 for success, and where a failure happened.
  static PhaseResult FromError(uint32_t error, std::wstring where = {}) {
    return error == 0 ? Done() : Failed(error, std::move(where));
  }
};

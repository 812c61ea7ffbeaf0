#pragma once
// How a phase of a run reports: its outcome, the Windows error that made it
// fail (0 when there is no such code), where it happened (the file or
// folder that could not be written; empty when there is no single one) and,
// where no Windows error tells it, what went wrong in words (an entry of
// the payload that the unpacking refuses, say). Pure (no Windows calls).

#include <cstdint>
#include <string>
#include <utility>

struct PhaseResult {
  bool done = true;
  uint32_t error = 0;
  std::wstring where;
  std::wstring cause;

  static PhaseResult Done() { return {}; }
  static PhaseResult Failed(uint32_t error, std::wstring where = {}) { return {false, error, std::move(where), {}}; }
  // A failure that no Windows error describes.
  static PhaseResult FailedBecause(std::wstring cause, std::wstring where = {}) {
    return {false, 0, std::move(where), std::move(cause)};
  }
  // A Windows error code with 0 for success, and where a failure happened.
  static PhaseResult FromError(uint32_t error, std::wstring where = {}) {
    return error == 0 ? Done() : Failed(error, std::move(where));
  }
};

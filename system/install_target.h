#pragma once
// What putting one file in place does to its target, whether the file comes
// from the work folder (CopyFolderTree) or straight from the archive
// (InstallHeldFolder): the trace line, and the removal of a staged file
// that could not be written to its end.

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/remove_file.h"
#include "common/trace.h"
#include "common/unique_handle.h"

inline void TraceInstall(const std::wstring& source, const std::wstring& target) {
  TraceLine(L"Vesk : copy " + source + L" to " + target);
}

// A file left with only part of its bytes goes. Closes it, removes it (it
// may have been made read-only) and passes `error` on.
inline uint32_t AbandonTarget(UniqueFile& out, const std::wstring& target, uint32_t error) {
  out.reset();
  RemoveMadeFile(target);
  return error;
}

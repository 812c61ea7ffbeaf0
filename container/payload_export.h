#pragma once
// Copies the payload archive out of a container file (the running program):
// the bytes from the offset that the 16-byte trailer names up to the trailer,
// which lies at the end of the file or, in a signed file, right before its
// certificate table.

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/phase_result.h"

// Done when the archive file has been written completely; else the Windows
// error code of the first operation that failed, and the file it failed on
// (`source` for its opening and reading, `target` for the rest).
PhaseResult ExportDataToExe(const std::wstring& target, const std::wstring& source);

// As above, from `source` already open for reading (the file `sourceName`),
// which the caller holds: the archive comes from the very file the caller
// checked, whatever lies at its path by now.
PhaseResult ExportDataToExe(const std::wstring& target, HANDLE source, const std::wstring& sourceName);

// Bytes read and written at a time. Each chunk's region of the archive file is
// locked while it is written; large chunks keep those locks (a round trip to
// the system each) few.
constexpr uint32_t kExportChunkSize = 256 * 1024;

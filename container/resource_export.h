#pragma once
// Writes one resource of the program's own module to a file.

#include <cstdint>
#include <string>

#include "common/phase_result.h"

// The variant of the user-interface language wins over the neutral one. The
// file holds the resource's bytes and nothing else: an old file that cannot
// be emptied fails the export. Done, or the Windows error code of the
// failing step (1813 no such type, 1814 no such id) and, for a step on the
// file, its path.
PhaseResult ExportResourceToFile(const std::wstring& typeName, const std::wstring& path, uint16_t id);

#pragma once
// Writes one resource of the program's own module to a file.

#include <cstdint>
#include <string>

// The variant of the user-interface language wins over the neutral one.
// Returns 0, or the Windows error code of the failing step (1813 no such
// type, 1814 no such id).
uint32_t ExportResourceToFile(const std::wstring& typeName, const std::wstring& path, uint16_t id);

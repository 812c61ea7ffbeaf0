#pragma once
// One file's bytes copied onto a target path, as the system's file copy
// does it: the target is made or replaced, takes the source's attributes
// and last-write time, and inherits its access rights from its own folder.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// What the copy takes over from the source: its attributes and last-write
// time, as the folder enumeration that found it reports them.
struct SourceStamp {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  FILETIME lastWrite{};
};

// Copies `source` to `target` through `buffer` (grown on first use and kept
// for the next file). 0 on success, otherwise the Windows error code of the
// failing step; a target whose bytes could not all be written is removed, so
// no truncated file is left under the name.
uint32_t CopyOneFileData(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                         std::vector<unsigned char>& buffer);

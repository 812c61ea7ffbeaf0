#pragma once
// One file's bytes copied onto a target path, as the system's file copy
// does it: the target is made or replaced, takes the source's attributes
// and last-write time, and inherits its access rights from its own folder.

#include <windows.h>

#include <cstdint>
#include <string>

// What the copy takes over from the source: its attributes and last-write
// time, as the folder enumeration that found it reports them (under Wine a
// query of the open file costs more than the copy of a small file).
struct SourceStamp {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  FILETIME lastWrite{};
};

// Copies `source` to `target` through a buffer of `bufferSize` bytes;
// `disposition` is CREATE_ALWAYS (make or replace) or CREATE_NEW (make only:
// an existing target fails with ERROR_FILE_EXISTS, untouched). 0 on success,
// otherwise the Windows error code of the failing step; a target whose bytes
// could not all be written is removed, so no truncated file is left under
// the name.
uint32_t CopyOneFileData(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                         DWORD disposition, unsigned char* buffer, size_t bufferSize);

// The buffer size that CopyOneFileData is given for files of any size.
constexpr size_t kCopyBufferSize = 256 * 1024;

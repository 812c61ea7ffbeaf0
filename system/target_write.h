#pragma once
// One file's bytes written to the place where they wait for the commit,
// whatever they come from, with nobody else let in while they are written.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>


// What a target takes over from its source: its attributes (a new target
// only) and its last-write time, when the source has one Windows takes.
struct SourceStamp {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  std::optional<FILETIME> lastWrite;
  // A replacement's: the file it replaces, whose own access rules it
  // takes. Read as it is written, on whichever thread writes it.
  std::wstring rulesOf;
};

// The bytes of one source file.
class FileBytes {
 public:
  virtual ~FileBytes() = default;
  // Makes them ready to be read, before the target is touched: a source that
  // cannot be read leaves an existing target as it was. Later calls after
  // one that succeeded do nothing. 0 or the Windows error code.
  virtual uint32_t Open() = 0;
  // Writes all of them at `out`'s position. 0 or the Windows error code of
  // the read or write that failed.
  virtual uint32_t WriteTo(HANDLE out) = 0;
};

// Writes a staged file: made at `staged`, which must not exist, with the
// stamp's attributes and, after the data, its time; then flushed, so that a
// commit never renames a file whose bytes are not yet on the disk. A file
// that could not be written whole is removed. Safe on any thread when
// `bytes` is.
uint32_t WriteStagedFile(FileBytes& bytes, const std::wstring& staged, const SourceStamp& stamp);

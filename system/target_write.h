#pragma once
// One file's bytes written onto its target path, whatever they come from: the
// target is made or replaced with nobody else let in while it is written,
// takes the source's attributes when it is new and the source's last-write
// time after the data, and inherits its access rights from its own folder.
// A target whose bytes could not all be written is removed, so no truncated
// file is left under the name.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// What a target takes over from its source: its attributes (a new target
// only) and its last-write time, when the source has one Windows takes.
struct SourceStamp {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  std::optional<FILETIME> lastWrite;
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

// Makes `target` only: an existing target fails with ERROR_FILE_EXISTS,
// untouched. Safe on any thread when `bytes` is.
uint32_t WriteNewTarget(FileBytes& bytes, const std::wstring& target, const SourceStamp& stamp);

// Makes or replaces `target`, whose attributes were `before` when looked up
// (INVALID_FILE_ATTRIBUTES: not there). A read-only, hidden or system target
// is opened up for the write and gets its own attributes back afterwards,
// not those of the source, also when the write fails.
uint32_t WriteOverTarget(FileBytes& bytes, const std::wstring& target, const SourceStamp& stamp, DWORD before);

// A new target first, since asking for a missing file's attributes costs
// about as much as making it; an existing one is then written over as
// WriteOverTarget does.
uint32_t WriteTarget(FileBytes& bytes, const std::wstring& target, const SourceStamp& stamp);

#pragma once
// What a file unpacked from an entry carries over from it: its attributes
// and its modification time.

#include <windows.h>

#include "container/zip_records.h"

// The entry's read-only, hidden, system and archive attributes, or
// FILE_ATTRIBUTE_NORMAL for none of them.
inline DWORD EntryFileAttributes(const ZipEntry& entry) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD a = entry.WindowsAttributes() & kKept;
  return a != 0 ? a : FILE_ATTRIBUTE_NORMAL;
}

// The entry's modification time (local DOS time) as UTC; false when Windows
// cannot take it.
inline bool EntryLastWrite(const ZipEntry& entry, FILETIME* utc) {
  FILETIME local{};
  return ::DosDateTimeToFileTime(entry.dosDate, entry.dosTime, &local) && ::LocalFileTimeToFileTime(&local, utc);
}

#pragma once
// What a file unpacked from an entry carries over from it, and what an entry
// records of a file that is packed: its attributes and its modification
// time.

#include <windows.h>

#include "container/zip_records.h"

// The entry's read-only, hidden, system and archive attributes, or
// FILE_ATTRIBUTE_NORMAL for none of them.
inline DWORD EntryFileAttributes(const ZipEntry& entry) {
  constexpr DWORD kKept = kEntryAttributes & ~kAttributeFolder;
  const DWORD a = entry.WindowsAttributes() & kKept;
  return a != 0 ? a : FILE_ATTRIBUTE_NORMAL;
}

// The entry's modification time (local DOS time) as UTC; false when Windows
// cannot take it.
inline bool EntryLastWrite(const ZipEntry& entry, FILETIME* utc) {
  FILETIME local{};
  return ::DosDateTimeToFileTime(entry.dosDate, entry.dosTime, &local) && ::LocalFileTimeToFileTime(&local, utc);
}

// The stamp of a file or folder whose last change is `lastWriteUtc`: the
// time as the local DOS time (1980-01-01 when Windows cannot convert it),
// the attributes as given (the entry keeps kEntryAttributes of them).
inline EntryStamp StampOf(const FILETIME& lastWriteUtc, DWORD attributes) {
  EntryStamp stamp;
  FILETIME local{};
  WORD date = stamp.dosDate, time = stamp.dosTime;
  if (::FileTimeToLocalFileTime(&lastWriteUtc, &local)) ::FileTimeToDosDateTime(&local, &date, &time);
  stamp.dosDate = date;
  stamp.dosTime = time;
  stamp.attributes = attributes;
  return stamp;
}

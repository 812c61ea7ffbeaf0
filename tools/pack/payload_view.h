#pragma once
// The payload archive of a patch program as a run will unpack it: where each
// entry lands below the Common Templates folder (by the extraction's own path
// rule), and where the unpacking stops or fails. Reads the file only
// (ReadPayloadView, on Windows); the explanation's rules read the view.

#include <cstdint>
#include <string>
#include <vector>

#include "container/delta_format.h"
#include "container/payload_location.h"

struct PayloadEntry {
  std::wstring landing;  // below the Common Templates folder, "AP1\QX-Folder\a.dll"
  uint64_t size = 0;
  bool folder = false;
  uint16_t method = 0;  // compression method
  // A file carried as a delta (kMethodDelta): its stored bytes and what its
  // header names.
  uint64_t storedSize = 0;
  DeltaHeader deltaHeader;                // of a set: of its first member
  std::vector<DeltaHeader> setHeaders;    // of a delta set (kMethodDeltaSet): each member's
};

struct PayloadView {
  bool opened = false;     // the file could be opened
  uint32_t openError = 0;  // else why
  PayloadLocation where;   // where the payload lies, and what the file's headers say
  bool readable = false;   // the trailer names a ZIP archive that opens
  std::wstring problem;    // why not, when not readable
  uint64_t entryCount = 0;
  std::vector<PayloadEntry> entries;  // the entries a run unpacks, in archive order
  // The entry at which the unpacking fails (the run then ends with code 6),
  // and why.
  std::wstring stopEntry;
  std::wstring stopReason;
  bool unpackingFails = false;
  uint64_t leftPacked = 0;  // entries from the stop entry on
};

PayloadView ReadPayloadView(const std::wstring& program);

#pragma once
// Where the payload archive lies in a program file: the file's own data ends
// where its certificate table begins (signed) or at its end (unsigned); the
// 16-byte trailer is the last of the own data and names the archive's
// offset; the archive runs from there to the trailer. The one rule that the
// export, the inspection and the explanation of a patch all read. Pure over
// a byte source (no Windows calls).

#include <cstdint>

#include "container/byte_stream.h"
#include "container/certificate_table.h"

struct PayloadLocation {
  uint64_t fileSize = 0;
  uint16_t machine = 0;            // the image's (ReadImageMachine), 0 when the headers are no PE image's
  bool securityEntryRead = false;  // the headers are a PE image's, entry read
  SecurityEntry security;          // what the Security entry names, when read
  bool signedFile = false;         // it names a certificate table at the end
  uint64_t dataEnd = 0;            // the table's start, else the file size
  // What the trailer names (ParsePayloadOffset); 0 when the own data is
  // shorter than a trailer or the trailer cannot be read.
  int32_t offset = 0;

  // The offset lies inside the own data, before the trailer.
  bool NamesArchive() const;
  // The archive's length when NamesArchive(), else 0.
  uint64_t ArchiveSize() const;
};

PayloadLocation LocatePayload(ByteSource& file);

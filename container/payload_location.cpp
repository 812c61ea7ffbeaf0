/*
 * Finds the payload in a container: the headers tell whether a certificate table cuts the own data
 * short, and the trailer just before that end gives the archive's offset.
 */
#include "container/payload_location.h"

#include <array>

#include "container/payload_trailer.h"

bool PayloadLocation::NamesArchive() const {
  // The size test must precede the subtraction, which would wrap otherwise. With dataEnd 1000 and
  // a 16-byte trailer, offset 983 passes (one byte of archive) and 984 does not.
  return offset > 0 && dataEnd >= kTrailerSize && static_cast<uint64_t>(offset) < dataEnd - kTrailerSize;
}

uint64_t PayloadLocation::ArchiveSize() const {
  return NamesArchive() ? dataEnd - kTrailerSize - static_cast<uint64_t>(offset) : 0;
}

PayloadLocation LocatePayload(ByteSource& file) {
  PayloadLocation where;
  where.fileSize = file.Size();
  where.dataEnd = where.fileSize;

  std::array<unsigned char, kHeaderBytes> headers{};
  const size_t n = where.fileSize < headers.size() ? static_cast<size_t>(where.fileSize) : headers.size();
  const bool read = file.ReadAt(0, headers.data(), n);
  if (read) ReadImageMachine(headers.data(), n, &where.machine);
  where.securityEntryRead = read && ReadSecurityEntry(headers.data(), n, &where.security);
  if (where.securityEntryRead && NamesCertificateTable(where.security, where.fileSize)) {
    where.signedFile = true;
    where.dataEnd = where.security.tableStart;
  }

  std::array<unsigned char, kTrailerSize> trailer{};
  if (where.dataEnd >= kTrailerSize && file.ReadAt(where.dataEnd - kTrailerSize, trailer.data(), kTrailerSize)) {
    where.offset = ParsePayloadOffset(trailer);
  }
  return where;
}

/*
 * Reads the first kHeaderBytes of an open file and has OwnDataEnd work out the end from them.
 */
#include "container/own_data_end.h"

#include <array>

#include "container/certificate_table.h"

uint64_t OwnDataEndOfFile(HANDLE file, uint64_t fileSize) {
  std::array<unsigned char, kHeaderBytes> headers{};
  DWORD got = 0;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  // A failed read passes on 0 header bytes.
  if (!::ReadFile(file, headers.data(), static_cast<DWORD>(headers.size()), &got, nullptr)) got = 0;
  ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  return OwnDataEnd(headers.data(), got, fileSize);
}

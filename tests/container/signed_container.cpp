#include "tests/container/signed_container.h"

#include <cstring>

SecurityEntry SecurityEntryOf(const std::string& program) {
  SecurityEntry entry;
  const size_t n = program.size() < kHeaderBytes ? program.size() : kHeaderBytes;
  if (!ReadSecurityEntry(reinterpret_cast<const unsigned char*>(program.data()), n, &entry)) return {};
  return entry;
}

void SetSecurityEntry(std::string* program, uint32_t tableStart, uint32_t tableSize) {
  const SecurityEntry entry = SecurityEntryOf(*program);
  if (entry.entryOffset == 0) return;
  for (int i = 0; i < 4; ++i) {
    (*program)[entry.entryOffset + i] = static_cast<char>(tableStart >> (8 * i));
    (*program)[entry.entryOffset + 4 + i] = static_cast<char>(tableSize >> (8 * i));
  }
}

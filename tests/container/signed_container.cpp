/*
 * Edits the bytes of packed and signed programs in memory, for tests that then write them out and
 * read them back. The Security entry is rewritten in place, at the offset its reader reports. A
 * new archive goes behind the image that the old trailer marks off, with a fresh trailer after it.
 * A stored entry's data is overwritten at equal length and its CRC-32 renewed in both ZIP records,
 * so no offset in the file moves.
 */
#include "tests/container/signed_container.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "container/payload_trailer.h"

namespace {

// Little-endian, as PE headers and ZIP records store their numbers. The four bytes must already
// exist: nothing here grows the string.
void Put32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// The offsets of the records with this signature whose name (its length at
// lengthAt, itself at nameAt) is `name` exactly.
std::vector<size_t> RecordsNamed(const std::string& bytes, const char* signature, size_t lengthAt, size_t nameAt,
                                 const std::string& name) {
  std::vector<size_t> found;
  for (size_t at = bytes.find(signature, 0, 4); at != std::string::npos; at = bytes.find(signature, at + 1, 4)) {
    // Later hits lie further on and would not fit either. This also keeps the length bytes below
    // in range, since they come before the name.
    if (at + nameAt + name.size() > bytes.size()) break;
    const size_t length = static_cast<unsigned char>(bytes[at + lengthAt]) |
                          static_cast<size_t>(static_cast<unsigned char>(bytes[at + lengthAt + 1])) << 8;
    if (length == name.size() && bytes.compare(at + nameAt, name.size(), name) == 0) found.push_back(at);
  }
  return found;
}

}  // namespace

SecurityEntry SecurityEntryOf(const std::string& program) {
  SecurityEntry entry;
  const size_t n = program.size() < kHeaderBytes ? program.size() : kHeaderBytes;
  if (!ReadSecurityEntry(reinterpret_cast<const unsigned char*>(program.data()), n, &entry)) return {};
  return entry;
}

void SetSecurityEntry(std::string* program, uint32_t tableStart, uint32_t tableSize) {
  const SecurityEntry entry = SecurityEntryOf(*program);
  // Offset 0 means no entry was found; writing on would overwrite the file's first eight bytes.
  if (entry.entryOffset == 0) return;
  Put32(program, entry.entryOffset, tableStart);
  Put32(program, entry.entryOffset + 4, tableSize);
}

std::string WithArchiveOf(const std::string& packed, const std::vector<TestZipEntry>& entries) {
  std::array<unsigned char, kTrailerSize> trailer{};
  packed.copy(reinterpret_cast<char*>(trailer.data()), kTrailerSize, packed.size() - kTrailerSize);
  const std::string image = packed.substr(0, static_cast<size_t>(ParsePayloadOffset(trailer)));
  // Built once without a comment to measure it: a length of 8n + 3 gets 5 blanks, a multiple of 8
  // gets none.
  const size_t plain = image.size() + BuildTestZip(entries).size() + kTrailerSize;
  // The archive's comment takes up what lies between it and a multiple of 8.
  const std::string archive = BuildTestZip(entries, std::string((8 - plain % 8) % 8, ' '));
  const auto newTrailer = FormatPayloadTrailer(image.size());
  return image + archive + std::string(newTrailer.begin(), newTrailer.end());
}

bool SwapStoredEntry(std::string* program, const std::string& name, const std::string& from, const std::string& to) {
  const size_t data = program->find(from);
  if (from.size() != to.size() || data == std::string::npos || program->find(from, data + 1) != std::string::npos) {
    return false;
  }
  // Local header: name length at 26, name at 30, CRC-32 at 14. Central
  // directory record: name length at 28, name at 46, CRC-32 at 16.
  const std::vector<size_t> local = RecordsNamed(*program, "PK\x03\x04", 26, 30, name);
  const std::vector<size_t> central = RecordsNamed(*program, "PK\x01\x02", 28, 46, name);
  // Every check comes before the first write, so a false return leaves the program as it was.
  if (local.size() != 1 || central.size() != 1) return false;
  program->replace(data, to.size(), to);
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(to.data()), static_cast<uInt>(to.size())));
  Put32(program, local[0] + 14, crc);
  Put32(program, central[0] + 16, crc);
  return true;
}

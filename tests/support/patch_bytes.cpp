/*
 * Finds, extracts and replaces the archive in a program held in memory; ArchiveOffset decides for
 * the other two functions where it starts.
 */
#include "tests/support/patch_bytes.h"

#include <array>

#include "container/payload_trailer.h"

size_t ArchiveOffset(const std::string& program) {
  // The sizes are unsigned, so without this check the subtractions below would wrap.
  if (program.size() < kTrailerSize) return std::string::npos;
  std::array<unsigned char, kTrailerSize> trailer{};
  program.copy(reinterpret_cast<char*>(trailer.data()), kTrailerSize, program.size() - kTrailerSize);
  const int32_t offset = ParsePayloadOffset(trailer);
  // In a program of 100 bytes the trailer starts at 84, so offsets 0 to 84 pass, and 84 means an
  // empty archive.
  if (offset < 0 || static_cast<size_t>(offset) > program.size() - kTrailerSize) return std::string::npos;
  return static_cast<size_t>(offset);
}

std::string AppendedArchive(const std::string& program) {
  const size_t offset = ArchiveOffset(program);
  if (offset == std::string::npos) return {};
  return program.substr(offset, program.size() - kTrailerSize - offset);
}

std::string WithArchive(const std::string& program, const std::string& archive) {
  const size_t offset = ArchiveOffset(program);
  if (offset == std::string::npos) return {};
  const auto trailer = FormatPayloadTrailer(offset);
  return program.substr(0, offset) + archive + std::string(trailer.begin(), trailer.end());
}

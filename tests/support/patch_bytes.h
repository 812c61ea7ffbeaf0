#pragma once
// A patch program's bytes as the pack tool lays them out: the program, the
// payload archive, and the 16-byte trailer that names where the archive
// starts (read as the program reads it).

#include <cstddef>
#include <string>

// Where the trailer in the last 16 bytes says that the archive starts;
// std::string::npos when it names no place before itself.
size_t ArchiveOffset(const std::string& program);

// The archive that the trailer names (from its offset up to the trailer);
// empty when it names none.
std::string AppendedArchive(const std::string& program);

// The program with its archive replaced by `archive`, and the trailer for it.
std::string WithArchive(const std::string& program, const std::string& archive);

#pragma once
// Where an open program file's own data ends (see certificate_table.h): the
// start of its certificate table when it is signed, else its size.

#include <windows.h>

#include <cstdint>

// Reads the file's first bytes and leaves the file position at its start.
// A file whose headers cannot be read counts as unsigned.
uint64_t OwnDataEndOfFile(HANDLE file, uint64_t fileSize);

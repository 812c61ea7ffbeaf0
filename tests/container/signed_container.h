#pragma once
// Reading and editing the Security entry of a program file's bytes in tests,
// and the attacker's edit of a signed patch: stored entries whose bytes are
// swapped for others of the same length, with the CRC-32 mended, so that
// every check of the archive still holds.

#include <string>
#include <vector>

#include "container/certificate_table.h"
#include "tests/support/test_zip_builder.h"

// The entry as the file's headers give it; all zero when they give none.
SecurityEntry SecurityEntryOf(const std::string& program);

// Rewrites the entry's offset and size inside the file's bytes.
void SetSecurityEntry(std::string* program, uint32_t tableStart, uint32_t tableSize);

// An unsigned packed program whose archive is replaced by one of these
// entries, stored as given: its image (descriptions included) and a new
// trailer, the whole a multiple of 8 bytes long as the pack tool makes it,
// so that signing appends its table with no padding.
std::string WithArchiveOf(const std::string& packed, const std::vector<TestZipEntry>& entries);

// Replaces the stored data `from` of entry `name` by `to` (same length) and
// mends the entry's CRC-32 in its local header and central directory
// record. False when the data or either record is not found exactly once.
bool SwapStoredEntry(std::string* program, const std::string& name, const std::string& from, const std::string& to);

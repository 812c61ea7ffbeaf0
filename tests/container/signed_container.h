#pragma once
// Reading and editing the Security entry of a program file's bytes in tests.

#include <string>

#include "container/certificate_table.h"

// The entry as the file's headers give it; all zero when they give none.
SecurityEntry SecurityEntryOf(const std::string& program);

// Rewrites the entry's offset and size inside the file's bytes.
void SetSecurityEntry(std::string* program, uint32_t tableStart, uint32_t tableSize);

#pragma once
// Prints what a patch program carries: the archive offset from its trailer,
// the archive's entries, and both variants of its description.

#include <string>

// Exit code: 0, or 1 when the file cannot be read or holds no archive.
int InspectContainer(const std::wstring& program);

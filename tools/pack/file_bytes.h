#pragma once
// A whole file read into memory.

#include <string>

// False when the file cannot be opened or read to its end.
bool ReadWholeFile(const std::wstring& path, std::string* bytes);

// Whether two files hold the same bytes, read a piece at a time; false in
// `*same` when they differ. False when either cannot be read.
bool SameFileBytes(const std::wstring& a, const std::wstring& b, bool* same);

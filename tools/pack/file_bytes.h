#pragma once
// A whole file read into memory.

#include <string>

// False when the file cannot be opened or read to its end.
bool ReadWholeFile(const std::wstring& path, std::string* bytes);

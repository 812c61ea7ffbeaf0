#pragma once
// Windows' own full form of a path: relative parts resolved, "." and ".."
// components gone, trailing dots and blanks of the last component trimmed.

#include <string>

// The full path of any length, or empty when Windows cannot form it.
std::wstring FullPath(const std::wstring& path);

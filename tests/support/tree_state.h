#pragma once
// What a folder tree holds, as a run could change it: every file and folder
// below it with its attributes, and for files their last-write and creation
// times and bytes. A folder's own times are left out: the file system moves
// them on whenever a name in it is made or removed, as any temporary file
// of any program does. Two states compare line by line, so a difference
// names the entry.

#include <string>
#include <vector>

// One line per entry, sorted by path below `folder`: "path|attributes" and
// for a file "|last-write|creation|size|bytes hash". Empty for a folder that
// is not there.
std::vector<std::string> TreeState(const std::wstring& folder);

// The paths below `folder` of every file and folder in it, sorted.
std::vector<std::wstring> TreePaths(const std::wstring& folder);

#pragma once
// Copying, deleting and searching folder trees.

#include <cstdint>
#include <string>

class RunHost;

// Copies a folder with everything in it into another, overwriting. On the
// first failure reports the update failure message (message box, or result
// record with code 6) and returns its Windows error code; 0 on success.
uint32_t CopyFolderTree(RunHost& host, const std::wstring& from, const std::wstring& to);

// Deletes a folder with its contents, silently: read-only entries too,
// nothing to the Recycle Bin, nothing shown, links removed but never
// followed. What cannot go stays; nothing is reported.
void DeleteFolderTree(const std::wstring& folder);

// Depth-first search for a file by exact name; its full path, or empty.
std::wstring FindFileInTree(const std::wstring& folder, const std::wstring& name);

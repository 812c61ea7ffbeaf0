#pragma once
// Copying, deleting and searching folder trees.

#include <string>

#include "common/phase_result.h"

// Copies a folder with everything in it into another, overwriting. Stops at
// the first failure and returns its Windows error code and the file or
// folder that could not be written; reporting it is the caller's.
PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to);

// Deletes a folder with its contents, silently: read-only entries too,
// nothing to the Recycle Bin, nothing shown, links removed but never
// followed. What cannot go stays; nothing is reported.
void DeleteFolderTree(const std::wstring& folder);

// Depth-first search for a file by exact name; its full path, or empty.
std::wstring FindFileInTree(const std::wstring& folder, const std::wstring& name);

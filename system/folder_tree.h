#pragma once
// Copying, deleting and searching folder trees.

#include <string>

#include "common/phase_result.h"

class StagedCopy;

// Stages a folder with everything in it for its place in another, over
// what is there (StagedCopy; its commit puts the files in place). Stops at
// the first failure and returns its Windows error code and the file or
// folder that could not be written; reporting it is the caller's.
PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to, StagedCopy& staging);

// Deletes a folder with its contents, silently: read-only entries too,
// nothing to the Recycle Bin, nothing shown, links removed but never
// followed. What cannot go stays; nothing is reported.
void DeleteFolderTree(const std::wstring& folder);

// Depth-first search for a file by exact name; its full path, or empty.
std::wstring FindFileInTree(const std::wstring& folder, const std::wstring& name);

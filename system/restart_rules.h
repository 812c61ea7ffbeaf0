#pragma once
// The rules of a file left to replace its target at the next restart:
// which failure to move a target aside means that another program holds
// it, and how a later run finds such a replacement of its own among the
// machine's pending file operations. Pure (no Windows calls).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"

// Whether a target that could not be moved aside (`moveError`) is held open
// by another program: a sharing violation (32) says so; access denied (5)
// only when opening the file for deletion with every sharing allowed then
// fails with a sharing violation too (`openError`); a file that the run may
// not touch at all is no file in use.
bool HeldByAnotherProgram(uint32_t moveError, uint32_t openError);

// One operation of the machine's pending list: `to` empty deletes `from`.
struct PendingRename {
  std::wstring from;
  std::wstring to;
};

// The list as the registry holds it (REG_MULTI_SZ: strings each ended by a
// NUL, in pairs), with the "\??\" prefix and a destination's "!" (replace
// what is there) taken off. A last string without its partner is dropped.
std::vector<PendingRename> ParsePendingRenames(const std::wstring& multiString);

// The file that a copy left to replace `target` at the next restart: the
// last pending operation that renames a staged file of `target` (its
// StagedName under any token) onto it, where that file still exists.
// Empty when there is none. `same` compares paths as the file system does.
std::wstring PendingReplacementOf(const std::vector<PendingRename>& pending, const std::wstring& target,
                                  SameNameRule same, const std::function<bool(const std::wstring&)>& exists);

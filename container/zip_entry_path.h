#pragma once
// Where an entry's stored path lands below the target folder (no Windows
// calls).

#include <string>

// The stored name as UTF-16 (UTF-32 on native builds): UTF-8 when the entry
// says so, otherwise each byte as the character of the same number.
std::wstring DecodeEntryName(const std::string& stored, bool utf8);

// Why a stored path has no place below the target folder.
enum class EntryPathFault {
  kNone,
  kClimbsOut,      // ".." components lead above the target folder
  kDotsAndBlanks,  // a component of dots and spaces only, other than "." and ".."
};

// The path below the target folder, components joined by backslashes, for a
// stored path: "/" and "\" both separate; a leading drive letter is dropped;
// leading separators, empty and "." components add no level; ".." goes up
// one level. False when the path would climb above the target folder, or has
// a component of dots and spaces only other than "." and ".." (Windows trims
// those, so they could turn into ".."); `*fault` (if given) then says which.
// An empty result names the target folder itself.
bool MapEntryPath(const std::wstring& stored, std::wstring* relative, EntryPathFault* fault = nullptr);

// Whether a mapped path below a folder of `folderLength` characters is one
// that Windows takes as it stands: no character that it refuses in a name
// or reads as a stream separator, no "~" (which could make it another
// file's short alias), no component that it trims (trailing dot or blank)
// or that is over 255 characters, and the whole within MAX_PATH.
bool IsPlainPath(const std::wstring& relative, size_t folderLength);

#pragma once
// What the unpacking does with an entry, and why: takes it, skips it on
// purpose, or refuses it. A refused entry fails the whole unpacking, so that
// no part of a payload is ever installed as if it were all of it.
//
// The record's part of the rule is here (no Windows calls); Windows' own
// part (where its path rules put the entry, whether it takes the entry's
// time) is EntryRule's (container/entry_rule.h), which the unpacking, the
// held archive's check and the pack tool's explanation call.

#include <string>

#include "container/zip_records.h"

enum class EntryTake {
  // Taken.
  kTakeFile,
  kTakeDelta,   // a file carried as a delta (kMethodDelta): made from its base, never held
  kTakeFolder,  // a folder entry: the folder made with the entry's attributes
  // Skipped on purpose: a folder entry that names the target folder itself,
  // which is there already and is not the payload's to change.
  kSkipTargetFolder,
  // Refused, by the record.
  kRefuseClimbsOut,      // ".." leads above the target folder
  kRefuseDotsAndBlanks,  // a part of dots and blanks only, which Windows trims
  kRefuseNoFileName,     // a file entry whose path names the target folder
  kRefuseEncrypted,      // a file entry that is encrypted: no password is ever set
  kRefuseMethod,         // a file entry of a method the reader does not unpack (IsKnownMethod)
  // Refused by Windows' own rules (EntryRule).
  kRefuseOutsideFolder,  // Windows' path rules put the path outside the target folder
  kRefuseTime,           // a modification time that Windows cannot take
};

// The record's part: decides for `entry` and, unless its path has no place
// below the target folder, sets `relative` to its path there (empty: the
// folder itself). Tests come in this order: path, folder or file, name,
// encryption, method. A taken entry may still be refused by Windows' rules.
EntryTake HowTheUnpackingTakes(const ZipEntry& entry, std::wstring* relative);

inline bool IsTaken(EntryTake take) {
  return take == EntryTake::kTakeFile || take == EntryTake::kTakeDelta || take == EntryTake::kTakeFolder;
}
inline bool IsRefused(EntryTake take) { return !IsTaken(take) && take != EntryTake::kSkipTargetFolder; }

// Why an entry is refused, in words ("climbs out of its folder"); empty for
// an entry that is not. `entry` gives the method of kRefuseMethod.
std::wstring RefusalCause(EntryTake take, const ZipEntry& entry);

// A refused entry as a run's record names it: `entry "<stored path>":
// <cause>`. Characters that a one-line record cannot hold (line ends,
// other control characters) are shown as "?".
std::wstring RefusedEntryText(EntryTake take, const ZipEntry& entry);

// The same form for what else went wrong with one entry ("its data is
// damaged"): `entry "<stored path>": <what>`.
inline constexpr wchar_t kDamagedData[] = L"its data is damaged or does not match its record";
std::wstring EntryProblemText(const ZipEntry& entry, const std::wstring& what);

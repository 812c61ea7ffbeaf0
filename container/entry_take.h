#pragma once
// Whether the unpacking takes an entry, from its record alone: the one rule
// that the extraction, the held archive and the pack tool's explanation all
// follow (no Windows calls). Taking entries in the directory's order, the
// unpacking stops at the first entry it does not take: a declined entry and
// all behind it stay packed; at a failing one the unpacking fails.

#include <string>

#include "container/zip_records.h"

enum class EntryTake {
  kTake,
  kTakeDelta,          // a file entry carried as a delta (kMethodDelta): made from its base, never held
  kDeclineClimbs,      // its path climbs out or has a part of dots and blanks
  kDeclineNoFileName,  // a file entry whose path names the target folder
  kFailEncrypted,      // a file entry that is encrypted: no password is ever set
  // A file entry of a method the reader does not unpack (IsKnownMethod): a
  // patch made for a newer reader. Declining it would install part of the
  // patch and report success.
  kFailMethod,
};

// Decides for `entry` and, unless the path climbs, sets `relative` to its
// path below the target folder (empty: the folder itself). Tests come in the
// unpacking's order: path, name, encryption, method. Where Windows' own path
// rules then put the path is for the caller to check.
EntryTake HowTheUnpackingTakes(const ZipEntry& entry, std::wstring* relative);

inline bool Fails(EntryTake take) { return take == EntryTake::kFailEncrypted || take == EntryTake::kFailMethod; }

inline bool Declined(EntryTake take) {
  return take != EntryTake::kTake && take != EntryTake::kTakeDelta && !Fails(take);
}

#pragma once
// Makes the file of a delta entry from its base on the disk: the base is
// mapped read-only and its SHA-256 checked before a byte is written, the
// result's SHA-256, CRC-32 and size after.

#include <windows.h>

#include <string>
#include <vector>

#include "container/delta_format.h"
#include "container/zip_reader.h"

enum class DeltaApplyResult {
  kOk,
  kBaseRefused,  // no base, or not the one that the delta was made from
  kDamaged,      // the delta's bytes, or the file they make, are not as recorded
  kWriteFailed,  // `*writeError` says why
};

// A base that is there but is not the one the delta was made from: the
// SHA-256 that the delta needs and the one of the file found.
struct BaseMismatch {
  bool found = false;  // false: no base, or it could not be read
  std::vector<Sha256Digest> expected;  // one per delta of a set
  Sha256Digest actual{};
};

// Writes the file made to `out` (open for writing, at its start); a refused
// base that could be read is described in `*mismatch`. Memory: the base's
// size (mapped, not copied) and one chunk of the result.
DeltaApplyResult ApplyDeltaEntry(ZipReader& reader, const ZipEntry& entry, const std::wstring& basePath,
                                 HANDLE out, uint32_t* writeError, BaseMismatch* mismatch);

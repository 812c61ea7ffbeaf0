#pragma once
// The ZIP methods of the file entries that the program makes files of, one
// 16-bit word each: stored, deflate, Zstandard and the program's own deltas
// of one base and of several (kMethodDelta, kMethodDeltaSet,
// container/delta_format.h). The unpacking's rule reads this
// list (IsKnownMethod, HowTheUnpackingTakes), and the program states it in
// its resources (resources/tessara.rc), where the pack tool reads it from a
// stub: a patch must not need what its stub cannot unpack. Plain numbers
// only, as the resource compiler reads this file too.

#define TESSARA_DECODED_METHODS 0, 8, 93, 0xD17A, 0xD17B

#ifndef RC_INVOKED
#include <cstdint>

constexpr uint16_t kDecodedMethods[] = {TESSARA_DECODED_METHODS};

constexpr bool DecodesMethod(uint16_t method) {
  for (const uint16_t m : kDecodedMethods) {
    if (m == method) return true;
  }
  return false;
}
#endif

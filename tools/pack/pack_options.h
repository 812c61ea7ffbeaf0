#pragma once
// The pack tool's command line. Options come in any order.
//
//   tessara-pack --stub Tessara.exe --payload DIR --zip-name NAME
//                [--description-neutral FILE] [--description-1028 FILE] [--base DIR ... [--keep-unchanged] [--whole-fallback]]
//                [--method deflate|zstd] [--level N] --out Patch.exe
//   tessara-pack --inspect Patch.exe
//   tessara-pack --explain Patch.exe [--strict] [--files]
//   tessara-pack --help

#include <string>
#include <vector>

#include "tools/pack/method_choice.h"

struct PackOptions {
  bool help = false;
  bool inspect = false;
  bool explain = false;
  bool strict = false;  // --explain only: a warning makes the exit status non-zero
  bool files = false;   // --explain only: every payload file with its target
  std::wstring stub;
  std::wstring payload;
  std::wstring zipName;
  bool zipNameGiven = false;
  std::wstring descriptionNeutral;
  std::wstring description1028;
  // The install folder's tree as each version that the gate accepts has it
  // (--base, once per version): the product's files that differ from theirs
  // are carried as deltas.
  std::vector<std::wstring> bases;
  // With bases: files equal to their base are carried whole, not left out.
  bool keepUnchanged = false;
  // With bases: a changed file is also carried whole, for a file that
  // matches none of them.
  bool wholeFallback = false;
  std::wstring out;  // the patch program written, or inspected or explained
  // Of the payload's files: chosen with what the stub unpacks (ChooseCompression).
  MethodRequest compression;
};

// Empty text when the arguments (without the program name) are complete.
std::wstring ParsePackOptions(const std::vector<std::wstring>& args, PackOptions* options);
extern const wchar_t kPackUsage[];

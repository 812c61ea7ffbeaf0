#pragma once
// The pack tool's command line. Options come in any order.
//
//   tessara-pack --stub Tessara.exe --payload DIR --zip-name NAME
//                [--description-neutral FILE] [--description-1028 FILE]
//                [--method deflate|zstd] [--level N] --out Patch.exe
//   tessara-pack --inspect Patch.exe
//   tessara-pack --explain Patch.exe [--strict] [--files]
//   tessara-pack --help

#include <string>
#include <vector>

#include "tools/pack/methods.h"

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
  std::wstring out;  // the patch program written, or inspected or explained
  Compression compression = kDefaultCompression;  // of the payload's files
};

// Empty text when the arguments (without the program name) are complete.
std::wstring ParsePackOptions(const std::vector<std::wstring>& args, PackOptions* options);
extern const wchar_t kPackUsage[];

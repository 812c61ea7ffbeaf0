#pragma once
// What a patch made against a base folder must not be, and what is worth a
// warning: the pack tool judges the folder it is given before it writes
// anything, and --explain judges a packed patch's deltas as far as they
// tell. Each rule and its message live here once. No Windows calls.

#include <string>
#include <vector>

#include "container/delta_format.h"
#include "update/description.h"

// One product file of the payload (below "QX-Folder") against the base.
struct BaseSurveyFile {
  std::wstring name;       // as messages name it, "QX-Folder\a.dll"
  bool hasBase = false;    // a file lies at the same place in the base folder
  bool unchanged = false;  // and it equals that file, byte for byte
};

struct BaseVerdict {
  std::wstring refusal;  // not empty: nothing is packed, and this says why
  std::vector<std::wstring> warnings;
};

// A base folder that no product file has a counterpart in (its parent,
// say), or in which every counterpart equals its file (the new version
// itself), is refused; files without a counterpart are warned of.
BaseVerdict JudgeBaseFolder(const std::wstring& baseFolder, const std::vector<BaseSurveyFile>& files);

// The base's program (FileName) against one description variant's version
// gate (the caller names the variant). `programFound`: the base folder holds it; `versionText`: its file
// version text (empty: none). Refused when the gate is on and does not
// accept it; a program the gate cannot be checked against is warned of.
BaseVerdict JudgeBaseProgram(const std::wstring& baseFolder, const Description& d, bool programFound,
                             const std::wstring& versionText);

// Of a packed patch's deltas: the warnings of the rules above that the
// deltas alone can tell (every delta makes its own base; a delta of a file
// that did not change).
std::vector<std::wstring> JudgePackedDeltas(const std::vector<std::wstring>& names,
                                            const std::vector<DeltaHeader>& headers);

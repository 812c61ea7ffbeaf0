#pragma once
// The explanation's lines of the payload: the archive as a run unpacks it,
// what each copy of the plan takes from it, every file with --files, and
// the files carried as deltas.

#include <string>
#include <vector>

#include "tools/pack/explanation.h"
#include "tools/pack/variant_facts.h"

// The components of a landing path ("AP1\QX-Folder\a.dll").
std::vector<std::wstring> PathParts(const std::wstring& landing);

// The lines about the archive that hold for every variant: its entries and
// top folders, its compression, and where the unpacking stops. Warnings
// stand among them as lines of their own ("warning: payload: ..."); returns
// how many.
size_t ExplainArchive(const PayloadView& payload, SameNameRule same, std::wstring* text);

// "payload, unpacked into ...": the variant's payload section.
void ExplainPayload(const Variant& v, Explanation& out);

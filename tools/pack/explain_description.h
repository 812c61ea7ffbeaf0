#pragma once
// The explanation's lines of the description itself: each key as the
// program reads it, and the sections and keys it never reads.

#include <string>

#include "tools/pack/explanation.h"
#include "tools/pack/variant_facts.h"
#include "update/description_keys.h"

// "[Info] Path", "[PosRun2] Order".
std::wstring KeyLabel(const DescriptionKey& key, size_t number = 0);

// One key as the program reads it (`readText` or `readNumber`), with what
// the description holds where that differs; warns of a value cut at 259
// characters and of a number that is no whole number.
std::wstring KeyText(const Variant& v, DescriptionKeyId id, const std::wstring& readText, int readNumber,
                     Explanation& out, size_t number = 0);

// "keys as the program reads them:" and the keys of [Info] that the run
// reads, [temp] InstallPath among them when the dialog asks.
void ExplainKeys(const Variant& v, Explanation& out);

// Notes of the sections and keys the program does not read, and warnings of
// run-list sections it never reaches.
void ExplainUnreadText(const Variant& v, Explanation& out);

// Why the run list ends where it does: at the first section without
// FilePos, or whose FilePos is "NONE".
std::wstring ListEnd(const Variant& v);

#pragma once
// The explanation's lines of the run: where the product is looked for,
// which stop lists can run, the version gate, the run list, and the
// outcome of a run whose every step succeeds.

#include <string>

#include "tools/pack/explanation.h"
#include "tools/pack/variant_facts.h"

void ExplainProduct(const Variant& v, Explanation& out);
void ExplainStopLists(const Variant& v, Explanation& out);
void ExplainGate(const Variant& v, Explanation& out);
void ExplainRunList(const Variant& v, Explanation& out);
void ExplainOutcome(const Variant& v, Explanation& out);

// The payload folders in the order the plan copies them, joined by
// `between`.
std::wstring CopyOrder(const Variant& v, const wchar_t* between);

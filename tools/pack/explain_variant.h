#pragma once
// The explanation of one description variant of a patch program: what a
// run of it will do, from the description as the program reads it, the
// text as written, the payload, and the run's own plan made from them with
// stand-ins for what only a run knows. No Windows calls: the pack tool
// reads the facts from the file (explain.cpp), the tests give them.

#include "tools/pack/explanation.h"
#include "tools/pack/variant_facts.h"

// The lines of the variant's explanation, with its warnings and notes.
Explanation ExplainVariant(const VariantFacts& facts);

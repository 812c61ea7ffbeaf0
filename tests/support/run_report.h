#pragma once
// Remembers the last program that a test ran, and describes it beside the
// first failed expectation that follows it: what was run and what it said is
// what tells a failure of the program from a failure of the test.

#include "tests/support/process.h"

void RecordRun(const CapturedRun& run, bool streamsCaught = true);

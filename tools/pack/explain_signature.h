#pragma once
// What --explain says of a patch program's own code signature: whether it is
// signed, by whom, and whether the signature matches the file, by the rule a
// run follows (container/signature_verdict.h) and the same check
// (container/signature_check.h). Trust in the signer is the machine's own:
// the line says what this machine thinks of it.

#include <cstddef>
#include <string>

// Appends the signature's lines to `text` ("signature: ..." and, when a run
// would end on it, a "warning: signature: ..." line); returns the number of
// warnings added (0 or 1).
size_t ExplainSignature(const std::wstring& program, std::wstring* text);

#pragma once
// What a stub program states that it unpacks, read from its resources
// without running it.

#include <string>

#include "tools/pack/method_choice.h"

// Not stated when the program has no statement (an older stub) or cannot be
// read as a program.
StubMethods ReadStubMethods(const std::wstring& stub);

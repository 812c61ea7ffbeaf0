#pragma once
// Which compression a patch is packed with, given what the author asked for
// and what the stub states that it unpacks (no Windows calls). A patch that
// needs a method its stub cannot unpack fails with code 6 on every machine,
// so such a patch is never written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/methods.h"

// The ZIP methods a stub states that it unpacks (container/decoded_methods.h
// as its resources carry it). Stubs built before the statement carry none.
struct StubMethods {
  bool stated = false;
  std::vector<uint16_t> methods;
};

// The statement's bytes (one little-endian word per method); not stated when
// they hold no whole word.
StubMethods ParseStubMethods(const std::string& bytes);

struct MethodRequest {
  std::optional<Compression> method;  // --method, at its default level
  std::optional<int> level;           // --level (0 when its value is no number)
  bool deltas = false;                // --base: delta entries may be written
  bool deltaSets = false;             // several --base, or --whole-fallback: delta sets may be written
};

struct MethodDecision {
  Compression compression{kDeflateCompression};
  std::wstring note;     // one line for the author when the default fell back (and no problem)
  std::wstring problem;  // why nothing may be packed; empty otherwise
};

// Without --method: Zstandard when the stub states it, else deflate with a
// note saying why. A method asked for, or deltas, that the stub does not
// state are refused. --level is checked against the method chosen.
MethodDecision ChooseCompression(const MethodRequest& request, const StubMethods& stub);

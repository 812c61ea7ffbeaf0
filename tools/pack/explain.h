#pragma once
// tessara-pack --explain: what a run of a patch program will do, for each
// description variant the file carries, read from the file alone. Nothing is
// run, and nothing outside a temporary copy of each description is touched.
//
// The description is read by the program's own reader (update/description)
// from a temporary file, as a run reads info.ini; the install-folder, stop
// list, version and unpacking rules are the program's own as well.

#include <string>

constexpr int kExplainUnusable = 1;       // not a readable program, or no description
constexpr int kExplainReadFailure = 2;    // a description could not be written for reading
constexpr int kExplainStrictWarnings = 3; // --strict and at least one warning

struct ExplainOptions {
  bool strict = false;  // a warning makes the exit status kExplainStrictWarnings
  bool files = false;   // list every payload file with its target
};

// Prints the explanation. Exit code 0, one of the above, or 0 despite
// warnings when strict is false.
int ExplainContainer(const std::wstring& program, const ExplainOptions& options);

#pragma once
// Runs a program of this build and collects what it prints.

#include <string>

// Exit code of the program, or -1 when it could not be started. `output`
// receives standard output and standard error together.
int RunProgram(const std::wstring& commandLine, std::string* output);

// A command-line argument in double quotes (no quotes or trailing
// backslashes inside, as test paths are).
std::wstring Quote(const std::wstring& argument);

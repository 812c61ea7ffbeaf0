#pragma once
// The command-line tail and the silent-mode rule (pure, no Windows calls).

#include <string>

// The text after the program's name and the blanks behind it, as the C
// runtime hands it to WinMain: the name runs to the first blank outside
// double quotes; then every character up to and including the space is
// skipped.
inline std::wstring CommandTail(const std::wstring& commandLine) {
  size_t i = 0;
  bool quoted = false;
  while (i < commandLine.size() && (commandLine[i] > L' ' || quoted)) {
    if (commandLine[i] == L'"') quoted = !quoted;
    ++i;
  }
  while (i < commandLine.size() && commandLine[i] <= L' ') ++i;
  return commandLine.substr(i);
}

// Only the tail "/s", whole and case-sensitive, makes a run silent.
inline bool IsSilentTail(const std::wstring& tail) { return tail == L"/s"; }

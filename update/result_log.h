#pragma once
// The result record of a silent run: section "Log" of the log file beside
// the program, keys ErrorWord and ErrorCode.

#include <string>

// "%s\%s.log" from the program folder and the program's file name less its
// last four characters (whatever they are; four or fewer leave ".log").
std::wstring LogPathForProgram(const std::wstring& programPath);

// Writes ErrorWord, then ErrorCode. Failures are not reported.
void WriteResultRecord(const std::wstring& logPath, const std::wstring& word,
                       const std::wstring& code);

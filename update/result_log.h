#pragma once
// The result record of a silent run: section "Log" of the log file beside
// the program, keys ErrorWord and ErrorCode, and for a failure that can say
// more, ErrorFile and ErrorDetail.

#include <cstdint>
#include <string>

// "%s\%s.log" from the program folder and the program's file name less its
// last four characters (whatever they are; four or fewer leave ".log").
std::wstring LogPathForProgram(const std::wstring& programPath);

// What a failure can add to its record: the target that could not be
// written (empty: none), the Windows error code (0: none) and, where no
// Windows error tells it, what went wrong in words (empty: none).
struct FailureDetail {
  std::wstring file;
  uint32_t error = 0;
  std::wstring cause;
};

// Writes ErrorWord, then ErrorCode, then ErrorFile and ErrorDetail (the
// cause in words, else the error's text), each of the last two removed when
// the detail has nothing for it, so that no key of an earlier run stays
// beside this run's. A record that cannot be written is lost: the exit
// status still carries the outcome, and there is nowhere else to say it.
void WriteResultRecord(const std::wstring& logPath, const std::wstring& word, const std::wstring& code,
                       const FailureDetail& detail = {});

// "<code>: <system message>" (the message on one line), or the code alone
// where the system has no message for it. A code with its top bit set is an
// HRESULT and is written as one (0x80096010); others in decimal.
std::wstring ErrorDetailText(uint32_t error);

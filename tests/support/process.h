#pragma once
// Starts a Windows program from a test and waits for it, optionally as its
// debugger so that its trace lines (OutputDebugStringW) are collected.

#include <functional>
#include <string>
#include <vector>

// An exit code that is an error NTSTATUS (0xC...): the program died of an
// unhandled exception rather than returning.
inline bool IsCrashExitCode(unsigned long code) { return code >= 0xC0000000ul; }

// Says on standard error which program crashed, when it did.
void ReportCrash(const std::wstring& commandLine, unsigned long exitCode);

struct ProgramResult {
  bool started = false;
  unsigned long exitCode = 0;
  bool timedOut = false;
  std::vector<std::wstring> traces;  // only when collected
  bool killed = false;               // ended by killAfterTrace
  // Ended by an unhandled exception (exit code is its NTSTATUS).
  bool crashed() const { return IsCrashExitCode(exitCode); }
};

struct ProgramOptions {
  std::wstring currentDirectory;   // empty: the test's own
  bool collectTraces = false;      // run as the program's debugger
  unsigned long timeoutMs = 120000;
  // With collectTraces: called with each trace line until it asks for a
  // kill, with the milliseconds from that line to the kill (0: at once,
  // while the program stands at the line); negative: not yet. The program
  // is then ended as a kill or a power cut would end it, in the middle of
  // whatever it does.
  std::function<int(const std::wstring& trace)> killAfterTrace;
};

// commandLine is passed as is: quote the program path yourself.
ProgramResult RunProgram(const std::wstring& commandLine, const ProgramOptions& options = {});


// A console program run to its end, with what it wrote.
struct CapturedRun {
  std::wstring commandLine;
  int exitCode = -1;               // -1: it did not start, or did not end in time
  unsigned long startError = 0;    // why it did not start
  bool timedOut = false;
  std::string out, err;            // standard output, standard error
};

// Runs a console program with no input, its two output streams caught
// apart, until it ends or timeoutMs has passed (then it is ended).
CapturedRun RunCaptured(const std::wstring& commandLine, unsigned long timeoutMs = 120000);

// The same, with standard output followed by standard error in one text.
// Its exit code, or -1 when it did not start or did not end in time.
int RunAndCapture(const std::wstring& commandLine, std::string* output);

// When an expectation of a test fails, the last program that the test ran is
// described beside it: command line, exit code and, when caught, both output
// streams. Tests need do nothing for it.

// Quotes a path for a command line.
inline std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

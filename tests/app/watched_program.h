#pragma once
// Starts a program of this build and watches its windows from outside, as a
// user or a calling installer would.

#include <windows.h>

#include <functional>
#include <string>

#include "common/unique_handle.h"
#include "tests/support/process.h"

class WatchedProgram {
 public:
  // Command line: the quoted program path, then a blank and tail when tail
  // is not empty (so the program sees exactly tail as its command tail).
  WatchedProgram(const std::wstring& program, const std::wstring& tail);
  ~WatchedProgram();  // ends the program if it is still running

  bool started() const { return process_.valid(); }
  DWORD pid() const { return pid_; }
  bool Running() const;
  // The exit status, or -1 when the program did not end in time.
  long WaitForExit(DWORD milliseconds);
  // First top-level dialog window of the program that matches, or nullptr.
  HWND WaitForDialog(const std::function<bool(HWND)>& match, DWORD milliseconds) const;
  // For a failure's message: whether the program still runs, or how it ended.
  std::string State() const;
  // How many top-level dialog windows of the program match now.
  int CountDialogs(const std::function<bool(HWND)>& match) const;

 private:
  UniqueFile process_;
  DWORD pid_ = 0;
  std::wstring commandLine_;
};

// Window kinds by their controls.
bool IsProgressDialog(HWND hwnd);   // progress bar 1000
bool IsPathDialog(HWND hwnd);       // path box 1003
bool IsMessageBox(HWND hwnd);       // static 0xFFFF, OK button 1, nothing of ours

std::wstring WindowText(HWND hwnd);
std::wstring ItemText(HWND dialog, int id);
SIZE WindowSize(HWND hwnd);
// Polls until check() holds; false on timeout.
bool WaitUntil(const std::function<bool()>& check, DWORD milliseconds);

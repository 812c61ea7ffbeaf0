#pragma once
// Outcome codes of a run: the dialog's end code, the result record's
// ErrorCode and the process exit status.

enum Outcome : int {
  kOutcomeSuccess = 0,
  kOutcomeInstallFolderMissing = 3,
  kOutcomeVersionRefused = 5,
  kOutcomeUpdateFailed = 6,  // copy, unpacking or archive failure
};

// Exit status of a program that could not start its run at all.
constexpr int kExitCouldNotStart = 1;

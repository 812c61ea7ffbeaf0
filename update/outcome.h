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

// The texts of the outcomes that carry no name or version (the others come
// from update/report.h and update/version_rules.h).
inline constexpr wchar_t kSuccessText[] = L"Updated successfully.";
inline constexpr wchar_t kNotFoundText[] = L"Cann't find the software!";

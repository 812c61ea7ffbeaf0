#pragma once
// Outcome codes of a run: the dialog's end code, the result record's
// ErrorCode and the process exit status; and the texts that say them.

#include <string>

enum Outcome : int {
  kOutcomeSuccess = 0,
  kOutcomeInstallFolderMissing = 3,
  kOutcomeVersionRefused = 5,
  kOutcomeUpdateFailed = 6,  // copy, unpacking or archive failure
};

// Exit status of a program that could not start its run at all.
constexpr int kExitCouldNotStart = 1;

// The texts of the outcomes (the version gate's refusal comes from
// update/version_rules.h).
inline constexpr wchar_t kSuccessText[] = L"Updated successfully.";
inline constexpr wchar_t kNotFoundText[] = L"Cann't find the software!";

// "Unable to update %s. Please close all Quorvex programs and install the
// update again." with the running installer's own file name.
inline std::wstring UpdateFailureMessage(const std::wstring& installerFileName) {
  return L"Unable to update " + installerFileName + L". Please close all Quorvex programs and install the update again.";
}

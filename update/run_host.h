#pragma once
// What a patch run sees of the progress dialog that hosts it. The dialog
// implements it; tests implement it with a recorder. Every call is made from
// the worker thread; End() is the run's last use of the host.

#include <string>

// The steps of the progress bar, in the order a run that succeeds reaches
// them; the bar's range is 0 to kRunStepCount.
enum class RunStep : int {
  kProgramsStopped = 1,
  kVersionChecked,
  kArchiveExported,
  kArchiveUnpacked,
  kFoldersCopied,
  kProgramsRunAfter,
  kCleanedUp,
};
inline constexpr int kRunStepCount = static_cast<int>(RunStep::kCleanedUp);

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual bool IsSilent() const = 0;            // command line was exactly "/s"
  virtual std::wstring LogPath() const = 0;     // result log beside the program

  virtual void SetCaption(const std::wstring& caption) = 0;  // kept to 259 characters
  virtual std::wstring Caption() const = 0;
  virtual void SetCheckVersion(int isCheckVer) = 0;
  virtual int CheckVersion() const = 0;

  virtual void StartProgress() = 0;                // range 0 to kRunStepCount, position 0
  virtual void StepProgress(RunStep reached) = 0;  // position at the step reached
  virtual void ShowSuccess() = 0;    // "Updated successfully." and the OK button
  // Modal message box owned by the dialog, titled with the caption, OK only.
  virtual void ShowMessage(const std::wstring& text) = 0;
  virtual void End(int outcomeCode) = 0;  // ends the dialog with the outcome code
};

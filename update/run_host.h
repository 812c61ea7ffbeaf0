#pragma once
// What a patch run sees of the progress dialog that hosts it. The dialog
// implements it; tests implement it with a recorder. Every call is made from
// the worker thread; End() is the run's last use of the host.

#include <string>

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual bool IsSilent() const = 0;            // command line was exactly "/s"
  virtual std::wstring LogPath() const = 0;     // result log beside the program

  virtual void SetCaption(const std::wstring& caption) = 0;  // kept to 259 characters
  virtual std::wstring Caption() const = 0;
  virtual void SetCheckVersion(int isCheckVer) = 0;
  virtual int CheckVersion() const = 0;

  virtual void StartProgress() = 0;  // range 0 to 7, position 0
  virtual void StepProgress() = 0;   // position plus 1
  virtual void ShowSuccess() = 0;    // "Updated successfully." and the OK button
  // Modal message box owned by the dialog, titled with the caption, OK only.
  virtual void ShowMessage(const std::wstring& text) = 0;
  virtual void End(int outcomeCode) = 0;  // ends the dialog with the outcome code
};

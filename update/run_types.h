#pragma once
// Values that pass between the update driver and the operations it calls.

#include <string>

struct InstallLocation {
  std::wstring installPath;  // possibly empty, possibly missing
  std::wstring exeFullPath;  // installPath + "\" + FileName
};

struct GateResult {
  bool accepted = false;
  std::wstring refusalMessage;  // set when refused
};

#pragma once
// Values that pass between the update driver and the operations it calls.

#include <string>

#include "common/phase_result.h"

struct InstallLocation {
  std::wstring installPath;  // possibly empty, possibly missing
  std::wstring exeFullPath;  // installPath + "\" + FileName
};

struct GateResult {
  bool accepted = false;
  std::wstring refusalMessage;  // set when refused
};

// A run's copies as one change to the machine: every file is staged
// beside its target first, and then all of them are put in place, or none.
// The driver starts one (UpdateOps::StartStaging), hands it to each copy,
// and commits it.
class FileStaging {
 public:
  // Not committed: what was staged goes, with the folders made for it; the
  // product is as it was.
  virtual ~FileStaging() = default;
  // Puts every staged file in place, or none; a failure names the file
  // (and says when the product may be partly updated, because something
  // could not be put back).
  virtual PhaseResult Commit() = 0;
};

// The files of some payload folders that the unpacking left in the archive
// instead of the work folder, to go straight from it to their targets. The
// driver holds them from the unpacking until the copies are over; letting
// them go closes the archive.
class HeldFiles {
 public:
  virtual ~HeldFiles() = default;
  // Whether the files of `folder` (as the unpacking would have made it) are
  // held.
  virtual bool Holds(const std::wstring& folder) const = 0;
  // Stages them for `to` with the effects of CopyFolderTree on the folder.
  virtual PhaseResult Install(const std::wstring& folder, const std::wstring& to, FileStaging& staging) = 0;
};

// What the check of the program's own signature found: done, or a failure
// with the Windows error and its cause in words; and the trace line (without
// "Vesk : ") that says whether the file is signed, by whom, and whether the
// signature matches.
struct SignatureOutcome {
  PhaseResult result;
  std::wstring trace;
  bool ownPayloadOnly = false;  // a matching signature: no archive beside the program serves
};

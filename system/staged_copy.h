#pragma once
// A run's copies as one change to the machine: every file is first written
// beside its target under a staged name, with its attributes and time and
// its data flushed, while no product file changes; then all of them take
// their targets' names by renames (an existing target moved aside first),
// and the moved-aside files go. A failure undoes every step already done,
// in reverse order. A journal beside the product (staged_journal.h) names
// everything the run made, so that a killed run is put right by the next
// one (RepairInterruptedCopy).
//
// Used from one thread; the staged files themselves may be written on any.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "common/phase_result.h"
#include "common/unique_handle.h"
#include "system/restart_rules.h"
#include "system/staged_journal.h"

// What a commit may do with a target that another program holds open: with
// `allowed`, leave its staged file to replace it when Windows restarts,
// asked for through `schedule` (ScheduleReplacementAtRestart unless a test
// gives another). Without, such a target fails the commit as any other.
struct RestartReplacement {
  bool allowed = false;
  std::function<uint32_t(const std::wstring& staged, const std::wstring& target)> schedule;
};

class StagedCopy {
 public:
  // `journalFolder`: the install folder, where the journal is kept while
  // the copy lasts. Nothing is written until a folder or file is staged.
  explicit StagedCopy(const std::wstring& journalFolder, RestartReplacement restart = {});
  // Not committed: undone (Abandon).
  ~StagedCopy();
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  // Makes `folder` (whose parent exists) when it is not there, noted first
  // in the journal; one that is there counts as made. 0 or the error.
  uint32_t MakeFolder(const std::wstring& folder);

  // Notes `target`, whose attributes are `before` (INVALID_FILE_ATTRIBUTES:
  // not there), and gives the path its bytes are to be written to, which
  // does not exist yet. A folder in the target's place fails
  // (ERROR_ACCESS_DENIED, as writing onto it would). 0 or the error.
  // A target that an earlier run left to the next restart is the file
  // waiting to replace it: that file is what this commit replaces, so the
  // operation already pending carries the newest bytes, and no second one
  // is asked for.
  uint32_t Add(const std::wstring& target, DWORD before, std::wstring* staged);

  // Whether the volume of `target` has room for a staged file of `size`
  // bytes beside the file it replaces (StagedFileSpace): 0, or
  // ERROR_DISK_FULL before a byte is written. A volume that cannot say
  // counts as having room; the writes then find out.
  uint32_t CheckRoom(const std::wstring& target, uint64_t size) const;

  // Puts every staged file in place, or none: on a failure the steps done
  // are undone and the result names the file that failed (and, when an
  // undo step failed too, says that the product may be partly updated).
  // After a commit the moved-aside files are deleted, or left to the next
  // restart where one cannot be. Where the restart may finish it, a target
  // held by another program keeps its staged file, asked to replace it at
  // the next restart once every other file is in place; a refusal undoes
  // the commit like any failure.
  PhaseResult Commit();

  // After a commit: the targets whose new bytes wait for the next restart,
  // in the commit's order (those this commit left to it, and those that an
  // earlier run had left to it).
  const std::vector<std::wstring>& PendingTargets() const { return pendingTargets_; }

  // Removes what was staged and the folders made; the product stays as it
  // was. Done, or the file that could not be removed.
  PhaseResult Abandon();

 private:
  uint32_t Note(const std::wstring& line);
  uint32_t FlushJournal();
  // Carries out the steps that bring the machine back to a whole state.
  PhaseResult Repair();
  // Ends the copy with `result`: the journal closes, and goes once nothing
  // it names is left to put right. Passes `result` on.
  PhaseResult End(const PhaseResult& result);
  void Close();

  // The file that the journal's `file` stands for in the product: its
  // target, or the target its earlier pending replacement waits for.
  const std::wstring& ProductFile(size_t file) const { return productFiles_[file]; }
  // Undoes the commit after `error` at `file`; `cause`, when not empty,
  // says what went wrong in words.
  PhaseResult Undo(uint32_t error, size_t file, const std::wstring& cause);

  const std::wstring journalPath_;
  const RestartReplacement restart_;
  std::wstring token_;
  UniqueFile journal_;
  Journal record_;  // what the journal says
  std::vector<std::wstring> productFiles_;   // one per file of record_
  std::vector<bool> replacesPending_;        // one per file: it replaces an earlier pending file
  std::vector<PendingRename> machinePending_;  // read at the first file
  bool machinePendingRead_ = false;
  std::vector<std::wstring> pendingTargets_;
  bool over_ = false;
};

// Puts right what a run killed during its copy left in `installFolder`:
// before its commit was over, every product file goes back as it was and
// the staged files and folders made go; after it, the moved-aside files go.
// Nothing to do without a journal. Done, or the file that could not be
// put right (the journal then stays for the next run).
PhaseResult RepairInterruptedCopy(const std::wstring& installFolder);

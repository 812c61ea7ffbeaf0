#pragma once
// The record that lets a copy commit all its files or none, even across a
// killed run: a journal beside the product that names every folder made
// and every file staged, then says when the commit began and when it was
// over. The names of staged and moved-aside files, and what must be done
// to put the machine back as it was (or, after a commit, to finish it),
// are decided here from the journal and what is on disk. Pure (no Windows
// calls): the run, its undo after a failure and the next run's repair of a
// killed one read the same rules.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The journal's file name, in the install folder.
extern const wchar_t kCopyJournalName[];  // "~tessara-copy.journal"

// Where a target's new bytes wait for the commit, and where the target goes
// while its replacement takes its name: beside it, in the same folder (one
// volume, so the commit is renames), under the run's token. Neither name
// ends as the target does, so no later run or program takes one for a
// product file.
std::wstring StagedName(const std::wstring& target, const std::wstring& token);
std::wstring AsideName(const std::wstring& target, const std::wstring& token);

enum class JournalStage {
  kStaging,     // files being staged: no product file has changed
  kCommitting,  // every file staged and flushed; renames under way
  kCommitted,   // every file in place; moved-aside files still to go
};

struct JournalFile {
  std::wstring target;  // full path
  bool replaces;        // a file was there when it was staged
};

struct Journal {
  std::wstring token;
  std::vector<std::wstring> folders;  // made by the run, in the order made
  std::vector<JournalFile> files;     // in the order staged, which the commit follows
  JournalStage stage = JournalStage::kStaging;
};

// The journal's lines, each ended by a line feed; the journal is these
// appended one after another.
std::wstring JournalStartLine(const std::wstring& token);
std::wstring JournalFolderLine(const std::wstring& folder);
std::wstring JournalFileLine(const JournalFile& file);
std::wstring JournalStageLine(JournalStage stage);  // kCommitting or kCommitted

// Reads a journal's text. A last line without its line feed was cut short
// by a kill and does not count. False for a text that is not a journal.
bool ParseJournal(const std::wstring& text, Journal* journal);

// The text as the journal file holds it (UTF-16, little-endian), and back;
// an odd last byte is a unit cut short and does not count.
std::string JournalBytes(const std::wstring& text);
std::wstring JournalText(const std::string& bytes);

enum class RepairStepKind {
  kPutBack,        // `path` (moved aside) back to `target`, in place of what is there now
  kRemoveFile,     // a staged file, or a new file the commit had put in place
  kRemoveFolder,   // a folder the run made, if it is empty
  kDiscardAside,   // a moved-aside file after a commit: deleted, or at the next restart
};

struct RepairStep {
  RepairStepKind kind;
  std::wstring path;
  std::wstring target;  // the product file the step is for (kPutBack: where it goes)
};

using PathRule = std::function<bool(const std::wstring& path)>;

// What brings the machine to a whole state from `journal`, given what
// exists: before the commit was over, everything goes back as it was
// (files in the reverse of their order, then the folders made, deepest
// first); after it, the moved-aside files go. Staged files always go.
// A new file that the commit had put in place leaves no trace of the run
// beside it, so only the journal says it is the run's: it is removed only
// where `removable` allows (the run's own undo knows its files; a later run
// trusts a journal only for the folder it lies in, which whoever wrote the
// journal could change anyway).
std::vector<RepairStep> RepairSteps(const Journal& journal, const PathRule& exists, const PathRule& removable);

// The disk space that staging takes until the commit, beside the files it
// replaces: each new file in full, in whole units of 4 KiB.
uint64_t StagedFileSpace(uint64_t size);

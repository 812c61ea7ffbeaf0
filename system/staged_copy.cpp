#include "system/staged_copy.h"

#include "common/full_path.h"
#include "common/remove_file.h"
#include "common/same_path.h"
#include "common/text.h"
#include "common/trace.h"
#include "system/extended_path.h"
#include "system/restart_replacement.h"

namespace {

// Every call goes through the "\\?\" form: a staged name is longer than
// its target's and may pass MAX_PATH where the target does not.
std::wstring Long(const std::wstring& path) { return ExtendedLengthPath(path); }

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

uint32_t LastErrorNotZero() {
  const DWORD error = ::GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

// A name no other run shares: the process and the moment it started.
std::wstring RunToken() {
  const uint32_t mixed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  return HexText(mixed).substr(2);
}

uint32_t Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return ::MoveFileExW(Long(from).c_str(), Long(to).c_str(), flags) ? 0 : LastErrorNotZero();
}

uint32_t RemoveFile(const std::wstring& path) {
  RemoveMadeFile(Long(path));
  return Exists(path) ? LastErrorNotZero() : 0;
}

// The image of a program that still runs cannot go now; its name marks it
// as nobody's file until the restart removes it (where the rights allow
// asking for that). Most go at the first try; a read-only one needs its
// attribute off first.
void DiscardAside(const std::wstring& aside) {
  if (!::DeleteFileW(Long(aside).c_str()) && RemoveFile(aside) != 0) {
    ::MoveFileExW(Long(aside).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

uint32_t CarryOut(const RepairStep& step) {
  switch (step.kind) {
    case RepairStepKind::kPutBack:
      // What stands in the target's place is this run's (or nothing).
      if (Exists(step.target)) {
        if (const uint32_t error = RemoveFile(step.target)) return error;
      }
      return Move(step.path, step.target, 0);
    case RepairStepKind::kRemoveFile:
      return RemoveFile(step.path);
    case RepairStepKind::kRemoveFolder:
      // Only an empty one goes: what someone else put there meanwhile stays.
      ::RemoveDirectoryW(Long(step.path).c_str());
      return 0;
    case RepairStepKind::kDiscardAside:
      DiscardAside(step.path);
      return 0;
  }
  return ERROR_INVALID_FUNCTION;
}

// Carries out every step, the later ones also after one fails (each puts
// back what it can). Done, or the first step that failed.
PhaseResult CarryOutAll(const std::vector<RepairStep>& steps) {
  PhaseResult result = PhaseResult::Done();
  for (const RepairStep& step : steps) {
    const uint32_t error = CarryOut(step);
    if (error != 0 && result.done) result = PhaseResult::Failed(error, step.target);
  }
  return result;
}

// 0 where the file opens for deletion with every sharing allowed: what
// tells a file that another program holds from one the run may not touch.
uint32_t OpenForDeleteError(const std::wstring& path) {
  UniqueFile file(::CreateFileW(Long(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  return file ? 0 : LastErrorNotZero();
}

bool ReadWhole(const std::wstring& path, std::string* bytes) {
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > (64 << 20)) return false;
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  return bytes->empty() || (::ReadFile(file.get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) &&
                            read == bytes->size());
}

}  // namespace

StagedCopy::StagedCopy(const std::wstring& journalFolder, RestartReplacement restart)
    : journalPath_(JoinPath(journalFolder, kCopyJournalName)), restart_(std::move(restart)), token_(RunToken()) {
  record_.token = token_;
}

StagedCopy::~StagedCopy() {
  if (!over_) Abandon();
}

uint32_t StagedCopy::Note(const std::wstring& line) {
  if (!journal_) {
    journal_.reset(::CreateFileW(Long(FullPath(journalPath_)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!journal_) return LastErrorNotZero();
    if (const uint32_t error = Note(JournalStartLine(token_))) return error;
  }
  const std::string bytes = JournalBytes(line);
  DWORD written = 0;
  if (!::WriteFile(journal_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    return LastErrorNotZero();
  }
  return written == bytes.size() ? 0 : ERROR_WRITE_FAULT;
}

uint32_t StagedCopy::FlushJournal() { return ::FlushFileBuffers(journal_.get()) ? 0 : LastErrorNotZero(); }

uint32_t StagedCopy::MakeFolder(const std::wstring& folder) {
  const std::wstring full = FullPath(folder);
  if (full.empty()) return ERROR_BAD_PATHNAME;
  const DWORD attributes = ::GetFileAttributesW(Long(full).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
  // Noted before it is made: a kill between the two leaves a note of a
  // folder that is not there, which the repair passes over.
  if (const uint32_t error = Note(JournalFolderLine(full))) return error;
  record_.folders.push_back(full);
  if (::CreateDirectoryW(Long(full).c_str(), nullptr)) return 0;
  const DWORD error = ::GetLastError();
  return error == ERROR_ALREADY_EXISTS ? 0 : LastErrorNotZero();
}

uint32_t StagedCopy::Add(const std::wstring& target, DWORD before, std::wstring* staged) {
  if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_ACCESS_DENIED;
  const std::wstring product = FullPath(target);
  if (product.empty()) return ERROR_BAD_PATHNAME;
  JournalFile file{product, before != INVALID_FILE_ATTRIBUTES};
  if (!machinePendingRead_) {
    machinePending_ = MachinePendingRenames();
    machinePendingRead_ = true;
  }
  if (!machinePending_.empty()) {
    // Written at the target, these bytes would be replaced at the restart
    // by older ones.
    const std::wstring waiting = PendingReplacementOf(machinePending_, product, SameFileName, Exists);
    if (!waiting.empty()) file = {waiting, true};
  }
  // Noted before the staged file exists, so a kill never leaves one that
  // the journal does not name.
  if (const uint32_t error = Note(JournalFileLine(file))) return error;
  record_.files.push_back(file);
  productFiles_.push_back(product);
  replacesPending_.push_back(file.target != product);
  *staged = Long(StagedName(file.target, token_));
  return 0;
}

uint32_t StagedCopy::CheckRoom(const std::wstring& target, uint64_t size) const {
  ULARGE_INTEGER available{};
  const std::wstring folder = BeforeLastBackslash(FullPath(target));
  if (folder.empty() || !::GetDiskFreeSpaceExW(JoinPath(folder, L"").c_str(), &available, nullptr, nullptr)) return 0;
  return available.QuadPart < StagedFileSpace(size) ? ERROR_DISK_FULL : 0;
}

PhaseResult StagedCopy::Commit() {
  if (!journal_) {
    over_ = true;  // nothing was staged
    return PhaseResult::Done();
  }
  // The staged files were flushed as they were written; the journal says
  // that the commit begins only once it is on the disk with all it names.
  uint32_t error = FlushJournal();
  if (error == 0) error = Note(JournalStageLine(JournalStage::kCommitting));
  if (error == 0) error = FlushJournal();
  if (error != 0) {
    const PhaseResult undone = Abandon();
    return undone.done ? PhaseResult::Failed(error, journalPath_) : undone;
  }
  record_.stage = JournalStage::kCommitting;
  std::vector<size_t> held;
  for (size_t i = 0; i < record_.files.size(); ++i) {
    const JournalFile& file = record_.files[i];
    if (file.replaces) error = Move(file.target, AsideName(file.target, token_), 0);
    if (error != 0 && file.replaces && restart_.allowed &&
        HeldByAnotherProgram(error, OpenForDeleteError(file.target))) {
      held.push_back(i);
      error = 0;
      continue;
    }
    if (error == 0) error = Move(StagedName(file.target, token_), file.target, 0);
    if (error != 0) return Undo(error, i, L"");
  }
  // Asked for only once every other file is in place, so that no failure
  // of theirs has to take a pending operation back.
  for (const size_t i : held) {
    JournalFile& file = record_.files[i];
    // Noted first: a kill before the commit is over undoes it all, and the
    // staged file's removal leaves the pending operation nothing to do.
    error = Note(JournalPendingLine(file.target));
    if (error == 0) error = FlushJournal();
    if (error != 0) return Undo(error, i, L"");
    file.pending = true;
    error = restart_.schedule ? restart_.schedule(StagedName(file.target, token_), file.target)
                              : ScheduleReplacementAtRestart(StagedName(file.target, token_), file.target);
    if (error != 0) {
      return Undo(error, i,
                  L"the file is in use by another program, and Windows refused to replace it when it restarts "
                  L"(error " + ErrorCodeText(error) + L")");
    }
  }
  // Every file is in place or waits for the restart: from here a kill
  // finishes the copy, never undoes it.
  error = Note(JournalStageLine(JournalStage::kCommitted));
  if (error == 0) error = FlushJournal();
  record_.stage = JournalStage::kCommitted;
  for (size_t i = 0; i < record_.files.size(); ++i) {
    if (record_.files[i].pending || replacesPending_[i]) pendingTargets_.push_back(ProductFile(i));
  }
  // Every replaced target that does not wait for the restart was moved
  // aside: this run knows it, so no name is looked for before it goes.
  for (const JournalFile& file : record_.files) {
    if (file.replaces && !file.pending) DiscardAside(AsideName(file.target, token_));
  }
  return End(PhaseResult::Done());
}

PhaseResult StagedCopy::Undo(uint32_t error, size_t file, const std::wstring& cause) {
  const PhaseResult undone = Repair();
  PhaseResult failed = PhaseResult::Failed(error, ProductFile(file));
  failed.cause = cause;
  if (!undone.done) {
    // Said in words, which stand for the error in the record: both errors.
    failed.cause = (cause.empty() ? L"error " + ErrorCodeText(error) : cause) +
                   L"; the product may be partly updated: " + undone.where + L" could not be put back (error " +
                   ErrorCodeText(undone.error) + L")";
  }
  return failed;
}

PhaseResult StagedCopy::Abandon() {
  if (over_) return PhaseResult::Done();
  if (!journal_) {
    over_ = true;
    return PhaseResult::Done();
  }
  return Repair();
}

PhaseResult StagedCopy::Repair() {
  return End(CarryOutAll(RepairSteps(record_, Exists, [](const std::wstring&) { return true; })));
}

PhaseResult StagedCopy::End(const PhaseResult& result) {
  over_ = true;
  Close();
  // A journal stays while anything it names is left to put right.
  if (result.done) ::DeleteFileW(Long(FullPath(journalPath_)).c_str());
  return result;
}

void StagedCopy::Close() { journal_.reset(); }

PhaseResult RepairInterruptedCopy(const std::wstring& installFolder) {
  const std::wstring path = Long(FullPath(JoinPath(installFolder, kCopyJournalName)));
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return PhaseResult::Done();
  TraceLine(L"Vesk : putting right a copy that did not finish: " + JoinPath(installFolder, kCopyJournalName));
  std::string bytes;
  if (!ReadWhole(path, &bytes)) return PhaseResult::Failed(LastErrorNotZero(), JoinPath(installFolder, kCopyJournalName));
  Journal journal;
  // A journal cut short before its first line names nothing that was made.
  if (ParseJournal(JournalText(bytes), &journal)) {
    const std::wstring folder = FullPath(installFolder);
    const auto inFolder = [&folder](const std::wstring& file) { return IsOrLiesIn(file, folder); };
    const PhaseResult repaired = CarryOutAll(RepairSteps(journal, Exists, inFolder));
    if (!repaired.done) return repaired;
  }
  ::DeleteFileW(path.c_str());
  return PhaseResult::Done();
}

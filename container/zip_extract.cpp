#include "container/zip_extract.h"

#include <windows.h>

#include <memory>
#include <utility>
#include <vector>

#include "common/full_path.h"
#include "common/ordered_jobs.h"
#include "common/remove_file.h"
#include "common/same_path.h"
#include "common/text.h"
#include "common/unique_handle.h"
#include "container/delta_apply.h"
#include "container/delta_format.h"
#include "container/entry_rule.h"
#include "container/entry_stamp.h"
#include "container/file_stream.h"
#include "container/held_archive.h"
#include "container/last_error.h"
#include "container/zip_reader.h"

namespace {

// What a failed entry's data is said to be; the reader does not tell a bad
// CRC from a bad size or a compressed stream that cannot be decoded.

bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates a folder with its parents. 0 when it exists afterwards, else the
// Windows error of the level that could not be made, named in `*failed`.
uint32_t MakeFolders(const std::wstring& path, std::wstring* failed) {
  if (path.empty() || IsFolder(path)) return 0;
  const std::wstring parent = BeforeLastBackslash(path);
  if (!parent.empty()) {
    if (const uint32_t error = MakeFolders(parent, failed)) return error;
  }
  if (::CreateDirectoryW(path.c_str(), nullptr)) return 0;
  const uint32_t error = LastErrorNotZero();
  if (IsFolder(path)) return 0;  // there already
  *failed = path;
  return error;
}

// The folder that the previous file went into: entries come folder by
// folder, so most files need no look at their folder at all. Forgotten
// whenever a folder entry may have changed what is there.
class FolderCache {
 public:
  uint32_t Ensure(const std::wstring& folder, std::wstring* failed) {
    if (!last_.empty() && folder == last_) return 0;
    if (const uint32_t error = MakeFolders(folder, failed)) return error;
    last_ = folder;
    return 0;
  }
  bool Knows(const std::wstring& folder) const { return !last_.empty() && folder == last_; }
  void Forget() { last_.clear(); }

 private:
  std::wstring last_;
};

// The entry's modification time (`utc`, as the rule read it) and its
// attributes, set through the handle that wrote the file in one call
// (instead of a time call, a close and a second open of the file by name
// for the attributes). 0 or the Windows error.
uint32_t SetTimeAndAttributes(HANDLE file, const ZipEntry& entry, const FILETIME& utc) {
  FILE_BASIC_INFO info{};  // zero times are left as they are
  info.LastWriteTime.LowPart = utc.dwLowDateTime;
  info.LastWriteTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  info.FileAttributes = EntryFileAttributes(entry);
  return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) ? 0 : LastErrorNotZero();
}

// A new file, or an existing one replaced: deleted first, so that a
// read-only, hidden or system file left there does not refuse the write.
// On failure the last error says why.
HANDLE CreateEntryFile(const std::wstring& path) {
  // Others may read the file while it is written, nobody may write it.
  constexpr DWORD kAccess = GENERIC_WRITE;
  HANDLE file = ::CreateFileW(path.c_str(), kAccess, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  if (!::DeleteFileW(path.c_str())) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(path.c_str(), kAccess, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Writes a file from memory, as the helper threads do: 0, or the Windows
// error (ERROR_FILE_EXISTS when `replace` is false and the path is taken:
// nothing done).
uint32_t WriteEntryFile(const std::wstring& path, const std::vector<unsigned char>& bytes, const ZipEntry& entry,
                        const FILETIME& lastWrite, bool replace) {
  UniqueFile file(replace ? CreateEntryFile(path)
                          : ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastErrorNotZero();
  FileSink sink(file.get());
  if (!bytes.empty() && !sink.Write(bytes.data(), bytes.size())) return sink.error() != 0 ? sink.error() : ERROR_WRITE_FAULT;
  return SetTimeAndAttributes(file.get(), entry, lastWrite);
}

// Entries no bigger than this are inflated into memory here and written by
// helper threads while the next ones are read (see OrderedJobs).
constexpr uint32_t kHelperWriteLimit = 64 * 1024;

// One extraction. Entries are taken in the central directory's order, and
// what ends on disk is what taking them one after another would leave. Each
// step returns whether the unpacking goes on; the first failure is kept.
class Extraction {
 public:
  Extraction(ZipReader& reader, const EntryRule& rule, const HeldArchive* held, const DeltaBases& bases)
      : reader_(reader), rule_(rule), held_(held), bases_(bases),
        fullUnpacked_(bases.unpackedFolder.empty() ? std::wstring() : FullPath(bases.unpackedFolder)) {}

  bool Entry(const ZipEntry& entry) {
    const EntryPlace place = rule_.Judge(entry);
    if (place.take == EntryTake::kTakeDelta) return Delta(entry, place);
    const bool file = place.take == EntryTake::kTakeFile;
    if (file && Held(place)) return Pass(place);
    if (file && Parallel(entry, place.relative)) return Queue(entry, place);
    // Everything else happens here, in its turn, after the entries before it.
    if (!Settle()) return false;
    if (place.take == EntryTake::kSkipTargetFolder) return true;
    if (IsRefused(place.take)) return FailBecause(RefusedEntryText(place.take, entry));
    if (place.take == EntryTake::kTakeFolder) {
      folders_.Forget();
      return ExtractFolder(entry, place.path);
    }
    return ExtractFile(entry, place);
  }

  // A directory record that cannot be read, in its turn.
  bool UnreadableRecord(uint64_t index, const std::wstring& archive) {
    if (!Settle()) return false;
    return FailBecause(L"the archive's directory cannot be read from its entry " + DecimalText(index + 1) + L" on",
                       archive);
  }

  // The outcome of the entries still in flight.
  bool Settle() {
    if (const uint32_t error = jobs_.Drain()) {
      if (failure_.done) failure_ = PhaseResult::Failed(error);
      return false;
    }
    return true;
  }

  const PhaseResult& Failure() const { return failure_; }

 private:
  bool Fail(uint32_t error, const std::wstring& where) {
    failure_ = PhaseResult::Failed(error, where);
    return false;
  }
  bool FailBecause(std::wstring cause, std::wstring where = {}) {
    failure_ = PhaseResult::FailedBecause(std::move(cause), std::move(where));
    return false;
  }

  bool EnsureFolder(const std::wstring& folder) {
    std::wstring failed;
    if (const uint32_t error = folders_.Ensure(folder, &failed)) return Fail(error, failed);
    return true;
  }

  bool ExtractFolder(const ZipEntry& entry, const std::wstring& path) {
    std::wstring failed;
    if (const uint32_t error = MakeFolders(path, &failed)) return Fail(error, failed);
    if (!::SetFileAttributesW(path.c_str(), EntryFileAttributes(entry))) return Fail(LastErrorNotZero(), path);
    return true;
  }

  // A file entry, in its turn, written here.
  bool ExtractFile(const ZipEntry& entry, const EntryPlace& place) {
    if (!EnsureFolder(BeforeLastBackslash(place.path))) return false;
    UniqueFile file(CreateEntryFile(place.path));
    if (!file) return Fail(LastErrorNotZero(), place.path);
    FileSink sink(file.get());
    const ZipDataResult read = reader_.ReadEntryData(entry, sink);
    if (read == ZipDataResult::kSinkFailed) return Fail(sink.error() != 0 ? sink.error() : ERROR_WRITE_FAULT, place.path);
    if (read != ZipDataResult::kOk) return FailBecause(EntryProblemText(entry, kDamagedData));
    if (const uint32_t error = SetTimeAndAttributes(file.get(), entry, place.lastWrite)) return Fail(error, place.path);
    return true;
  }

  // A delta entry: in its turn, its file made from its base. Payloads with
  // deltas are never held (HeldArchive::CanHold), so the file is made in the
  // work folder, never over its own base.
  bool Delta(const ZipEntry& entry, const EntryPlace& place) {
    if (!Settle()) return false;
    const std::wstring& full = place.full;
    if (fullUnpacked_.empty() || full.size() <= fullUnpacked_.size() || !IsOrLiesIn(full, fullUnpacked_)) {
      return FailBecause(EntryProblemText(entry, L"is a delta that lies outside the folder of the product's files"),
                         place.path);
    }
    const std::wstring base = JoinPath(bases_.baseFolder, full.substr(fullUnpacked_.size() + 1));
    if (SameIgnoringCase(FullPath(base), full)) {
      return FailBecause(EntryProblemText(entry, L"would be made over its own base"), base);
    }
    if (!EnsureFolder(BeforeLastBackslash(place.path))) return false;
    UniqueFile file(CreateEntryFile(place.path));
    if (!file) return Fail(LastErrorNotZero(), place.path);
    uint32_t writeError = 0;
    BaseMismatch mismatch;
    switch (ApplyDeltaEntry(reader_, entry, base, file.get(), &writeError, &mismatch)) {
      case DeltaApplyResult::kOk:
        break;
      case DeltaApplyResult::kBaseRefused:
        if (mismatch.found) {
          std::wstring expected;
          for (const Sha256Digest& d : mismatch.expected) expected += (expected.empty() ? L"" : L" or ") + DigestText(d);
          return FailBecause(L"installed file differs from the version this patch was made from: " + base +
                                 L", expected SHA-256 " + expected + L", found " + DigestText(mismatch.actual),
                             base);
        }
        return FailBecause(EntryProblemText(entry, L"its base is missing or is not the file it was made from"), base);
      case DeltaApplyResult::kDamaged:
        return FailBecause(EntryProblemText(entry, L"its data is damaged or does not make the file it records"), base);
      case DeltaApplyResult::kWriteFailed:
        return Fail(writeError, place.path);
    }
    if (const uint32_t error = SetTimeAndAttributes(file.get(), entry, place.lastWrite)) return Fail(error, place.path);
    return true;
  }

  bool Held(const EntryPlace& place) const { return held_ != nullptr && held_->FolderOf(place.full) >= 0; }

  // A held file: in its turn, after the entries before it, its folder made
  // as for any file. Its data is read and checked once, when it is staged
  // from the archive, before any product file changes.
  bool Pass(const EntryPlace& place) {
    if (!Settle()) return false;
    return EnsureFolder(BeforeLastBackslash(place.path));
  }

  // Small taken entries whose name cannot be another's short alias.
  static bool Parallel(const ZipEntry& entry, const std::wstring& relative) {
    return entry.size <= kHelperWriteLimit && relative.find(L'~') == std::wstring::npos;
  }

  bool Queue(const ZipEntry& entry, const EntryPlace& place) {
    const std::wstring parent = BeforeLastBackslash(place.path);
    // A new folder, or a path that a queued entry also writes: the entries
    // before it settle first.
    if (!folders_.Knows(parent) || InFlight(place.full)) {
      if (!Settle()) return false;
      inFlight_.clear();
    }
    if (!EnsureFolder(parent)) return false;
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    bytes->reserve(entry.size);
    MemorySink sink(*bytes);
    if (reader_.ReadEntryData(entry, sink) != ZipDataResult::kOk) {
      // Damaged: taken again the plain way, which leaves what it leaves
      // (part of the file, say) after the entries before it.
      if (!Settle()) return false;
      return ExtractFile(entry, place);
    }
    const std::wstring path = place.path;
    const FILETIME lastWrite = place.lastWrite;
    OrderedJobs::Job job;
    job.run = [path, bytes, entry, lastWrite] { return WriteEntryFile(path, *bytes, entry, lastWrite, false); };
    job.undo = [path] { RemoveMadeFile(path); };
    job.retire = [this, path, bytes, entry, lastWrite](uint32_t result) {
      // A file already there is replaced here, in its turn.
      if (result == ERROR_FILE_EXISTS) result = WriteEntryFile(path, *bytes, entry, lastWrite, true);
      if (result != 0) failure_ = PhaseResult::Failed(result, path);
      return result;
    };
    if (inFlight_.size() >= kInFlightNames) inFlight_.erase(inFlight_.begin());
    inFlight_.push_back(place.full);
    return jobs_.Submit(std::move(job)) == 0;
  }

  bool InFlight(const std::wstring& full) const {
    for (const std::wstring& other : inFlight_) {
      if (SameIgnoringCase(full, other)) return true;
    }
    return false;
  }

  // At least the number of jobs that can be in flight.
  static constexpr size_t kInFlightNames = 16;

  ZipReader& reader_;
  const EntryRule& rule_;
  const HeldArchive* held_;
  const DeltaBases& bases_;
  const std::wstring fullUnpacked_;
  PhaseResult failure_;
  FolderCache folders_;
  std::vector<std::wstring> inFlight_;  // full paths of the latest queued entries
  OrderedJobs jobs_;  // last: its jobs retire into the members above
};

PhaseResult Extract(const std::wstring& archivePath, const std::wstring& targetFolder,
                    const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive,
                    const DeltaBases& bases) {
  UniqueFile file(::CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return PhaseResult::Failed(LastErrorNotZero(), archivePath);
  auto archive = std::make_unique<OpenArchive>(std::move(file));
  ZipReader& reader = archive->reader;
  if (!reader.Open()) {
    return PhaseResult::FailedBecause(L"the archive is not a ZIP archive that the unpacking can read", archivePath);
  }
  const EntryRule rule(targetFolder);
  std::unique_ptr<HeldArchive> holding;
  if (heldArchive != nullptr && !held.empty()) {
    holding = std::make_unique<HeldArchive>(rule, held);
    if (!holding->CanHold(reader)) holding.reset();
    reader.Rewind();
  }
  Extraction extraction(reader, rule, holding.get(), bases);
  const uint64_t count = reader.EntryCount();
  bool going = true;
  for (uint64_t i = 0; i < count && going; ++i) {
    ZipEntry entry;
    going = reader.NextEntry(&entry) ? extraction.Entry(entry) : extraction.UnreadableRecord(i, archivePath);
  }
  if (going) going = extraction.Settle();
  if (!going) return extraction.Failure();
  if (holding) {
    holding->Keep(std::move(archive));
    *heldArchive = std::move(holding);
  }
  return PhaseResult::Done();
}

}  // namespace

PhaseResult ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder) {
  return ExtractZipFile(archivePath, targetFolder, {}, nullptr);
}

PhaseResult ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                           const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive) {
  return ExtractZipFile(archivePath, targetFolder, held, heldArchive, {});
}

PhaseResult ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                           const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive,
                           const DeltaBases& bases) {
  try {
    return Extract(archivePath, targetFolder, held, heldArchive, bases);
  } catch (...) {  // out of memory for a name or path: nothing may leave
    return PhaseResult::Failed(ERROR_NOT_ENOUGH_MEMORY, archivePath);
  }
}

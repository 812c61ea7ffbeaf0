#include "container/zip_extract.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwctype>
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
#include "container/entry_stamp.h"
#include "container/entry_take.h"
#include "container/file_stream.h"
#include "container/held_archive.h"
#include "container/zip_reader.h"

namespace {

enum class EntryOutcome { kDone, kDeclined, kFailed };

// The last word on where a path lands, after Windows' own path rules have
// had their say: the target folder itself or below it.
bool LiesInFolder(const std::wstring& path, const std::wstring& fullFolder) {
  const std::wstring full = FullPath(path);
  if (full.empty() || fullFolder.empty()) return false;
  std::wstring folder = fullFolder;
  if (folder.back() == L'\\') folder.pop_back();  // a drive's root
  return IsOrLiesIn(full, folder);
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates a folder with its parents; true when it exists afterwards.
bool MakeFolders(const std::wstring& path) {
  if (path.empty() || IsFolder(path)) return true;
  const std::wstring parent = BeforeLastBackslash(path);
  if (!parent.empty() && !MakeFolders(parent)) return false;
  return ::CreateDirectoryW(path.c_str(), nullptr) || IsFolder(path);
}

// The folder that the previous file went into: entries come folder by
// folder, so most files need no look at their folder at all. Forgotten
// whenever a folder entry may have changed what is there.
class FolderCache {
 public:
  bool Ensure(const std::wstring& folder) {
    if (!last_.empty() && folder == last_) return true;
    if (!MakeFolders(folder)) return false;
    last_ = folder;
    return true;
  }
  bool Knows(const std::wstring& folder) const { return !last_.empty() && folder == last_; }
  void Forget() { last_.clear(); }

 private:
  std::wstring last_;
};

// The entry's modification time and attributes, set through the handle that
// wrote the file in one call (instead of a time call, a close and a second
// open of the file by name for the attributes).
bool SetTimeAndAttributes(HANDLE file, const ZipEntry& entry) {
  FILETIME utc{};
  if (!EntryLastWrite(entry, &utc)) return false;
  FILE_BASIC_INFO info{};  // zero times are left as they are
  info.LastWriteTime.LowPart = utc.dwLowDateTime;
  info.LastWriteTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  info.FileAttributes = EntryFileAttributes(entry);
  return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) != 0;
}

// A new file, or an existing one replaced: deleted first, so that a
// read-only, hidden or system file left there does not refuse the write.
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

EntryOutcome ExtractFolder(const ZipEntry& entry, const std::wstring& path) {
  if (!MakeFolders(path)) return EntryOutcome::kFailed;
  return ::SetFileAttributesW(path.c_str(), EntryFileAttributes(entry)) ? EntryOutcome::kDone
                                                                     : EntryOutcome::kDeclined;
}

// A file entry that the unpacking takes (HowTheUnpackingTakes).
EntryOutcome ExtractFile(ZipReader& reader, const ZipEntry& entry, const std::wstring& path, FolderCache& folders) {
  if (!folders.Ensure(BeforeLastBackslash(path))) return EntryOutcome::kFailed;
  UniqueFile file(CreateEntryFile(path));
  if (!file) return EntryOutcome::kFailed;
  FileSink sink(file.get());
  if (reader.ReadEntryData(entry, sink) != ZipDataResult::kOk) return EntryOutcome::kFailed;
  return SetTimeAndAttributes(file.get(), entry) ? EntryOutcome::kDone : EntryOutcome::kDeclined;
}

// An entry's inflated bytes, gathered in memory.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  bool Write(const void* data, size_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
  }

 private:
  std::vector<unsigned char>& bytes_;
};

// Takes bytes that only need checking.
class DiscardSink : public ByteSink {
 public:
  bool Write(const void*, size_t) override { return true; }
};

// Results of writing a file from memory, as the helper threads report them
// (ERROR_FILE_EXISTS: nothing done, the path is taken).
constexpr uint32_t kWriteDeclined = 0xE0000001;  // written, time or attributes not set
constexpr uint32_t kWriteFailed = 0xE0000002;

uint32_t WriteEntryFile(const std::wstring& path, const std::vector<unsigned char>& bytes, const ZipEntry& entry,
                        bool replace) {
  UniqueFile file(replace ? CreateEntryFile(path)
                          : ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return !replace && ::GetLastError() == ERROR_FILE_EXISTS ? ERROR_FILE_EXISTS : kWriteFailed;
  FileSink sink(file.get());
  if (!bytes.empty() && !sink.Write(bytes.data(), bytes.size())) return kWriteFailed;
  return SetTimeAndAttributes(file.get(), entry) ? 0 : kWriteDeclined;
}

// Entries no bigger than this are inflated into memory here and written by
// helper threads while the next ones are read (see OrderedJobs).
constexpr uint32_t kHelperWriteLimit = 64 * 1024;

// One extraction. Entries are taken in the central directory's order, and
// what ends on disk is what taking them one after another would leave.
class Extraction {
 public:
  Extraction(ZipReader& reader, const std::wstring& folder, const HeldArchive* held, const DeltaBases& bases)
      : reader_(reader), folder_(folder), fullFolder_(FullPath(folder)), held_(held), bases_(bases),
        fullUnpacked_(bases.unpackedFolder.empty() ? std::wstring() : FullPath(bases.unpackedFolder)) {}

  EntryOutcome Entry(const ZipEntry& entry) {
    std::wstring relative;
    const EntryTake take = HowTheUnpackingTakes(entry, &relative);
    std::wstring path;
    if (take != EntryTake::kDeclineClimbs) path = relative.empty() ? folder_ : JoinPath(folder_, relative);
    madeDeclinedFolder_ = false;
    const bool inside = !path.empty() && LiesInFolder(path, fullFolder_);
    if (inside && take == EntryTake::kTakeDelta) return Delta(entry, path);
    const bool file = inside && take == EntryTake::kTake && !entry.IsFolder();
    if (file && Held(relative)) return Check(entry, path);
    if (file && Parallel(entry, relative)) return Queue(entry, path);
    // Everything else happens here, in its turn, after the entries before it.
    if (const EntryOutcome earlier = Settle(); earlier != EntryOutcome::kDone) return earlier;
    if (!inside || Declined(take)) return EntryOutcome::kDeclined;
    if (Fails(take)) return EntryOutcome::kFailed;
    if (entry.IsFolder()) {
      folders_.Forget();
      const EntryOutcome made = ExtractFolder(entry, path);
      madeDeclinedFolder_ = made == EntryOutcome::kDeclined;
      return made;
    }
    return ExtractFile(reader_, entry, path, folders_);
  }

  // The outcome of the entries still in flight.
  EntryOutcome Settle() { return OutcomeOf(jobs_.Drain()); }

  // The last entry was a folder, made, whose attributes could not be set.
  bool MadeDeclinedFolder() const { return madeDeclinedFolder_; }
  // The file that a failed delta entry names (its base), or empty.
  const std::wstring& FailedFile() const { return failedFile_; }

 private:
  // A delta entry: in its turn, its file made from its base. Payloads with
  // deltas are never held (HeldArchive::CanHold), so the file is made in the
  // work folder, never over its own base.
  EntryOutcome Delta(const ZipEntry& entry, const std::wstring& path) {
    if (const EntryOutcome earlier = Settle(); earlier != EntryOutcome::kDone) return earlier;
    failedFile_ = path;
    const std::wstring full = FullPath(path);
    if (fullUnpacked_.empty() || full.size() <= fullUnpacked_.size() || !IsOrLiesIn(full, fullUnpacked_)) {
      return EntryOutcome::kFailed;
    }
    const std::wstring base = JoinPath(bases_.baseFolder, full.substr(fullUnpacked_.size() + 1));
    failedFile_ = base;
    if (SameIgnoringCase(FullPath(base), full)) return EntryOutcome::kFailed;
    if (!folders_.Ensure(BeforeLastBackslash(path))) return EntryOutcome::kFailed;
    UniqueFile file(CreateEntryFile(path));
    if (!file || ApplyDeltaEntry(reader_, entry, base, file.get()) != DeltaApplyResult::kOk) {
      return EntryOutcome::kFailed;
    }
    failedFile_.clear();
    return SetTimeAndAttributes(file.get(), entry) ? EntryOutcome::kDone : EntryOutcome::kDeclined;
  }

  bool Held(const std::wstring& relative) const {
    return held_ != nullptr && held_->FolderOf(JoinPath(held_->FullTarget(), relative)) >= 0;
  }

  // A held file: in its turn, after the entries before it, its folder made
  // as for any file, its data read through and checked but not written.
  EntryOutcome Check(const ZipEntry& entry, const std::wstring& path) {
    if (const EntryOutcome earlier = Settle(); earlier != EntryOutcome::kDone) return earlier;
    if (!folders_.Ensure(BeforeLastBackslash(path))) return EntryOutcome::kFailed;
    DiscardSink sink;
    return reader_.ReadEntryData(entry, sink) == ZipDataResult::kOk ? EntryOutcome::kDone : EntryOutcome::kFailed;
  }

  // Small taken entries whose name cannot be another's short alias.
  static bool Parallel(const ZipEntry& entry, const std::wstring& relative) {
    return entry.size <= kHelperWriteLimit && relative.find(L'~') == std::wstring::npos;
  }

  static EntryOutcome OutcomeOf(uint32_t failure) {
    if (failure == 0) return EntryOutcome::kDone;
    return failure == kWriteDeclined ? EntryOutcome::kDeclined : EntryOutcome::kFailed;
  }

  EntryOutcome Queue(const ZipEntry& entry, const std::wstring& path) {
    const std::wstring parent = BeforeLastBackslash(path);
    const std::wstring full = FullPath(path);
    // A new folder, or a path that a queued entry also writes: the entries
    // before it settle first.
    if (!folders_.Knows(parent) || InFlight(full)) {
      if (const EntryOutcome earlier = Settle(); earlier != EntryOutcome::kDone) return earlier;
      inFlight_.clear();
    }
    if (!folders_.Ensure(parent)) return EntryOutcome::kFailed;
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    bytes->reserve(entry.size);
    MemorySink sink(*bytes);
    if (reader_.ReadEntryData(entry, sink) != ZipDataResult::kOk) {
      // Damaged or refused: taken again the plain way, which leaves what
      // it leaves (part of the file, say) after the entries before it.
      if (const EntryOutcome earlier = Settle(); earlier != EntryOutcome::kDone) return earlier;
      return ExtractFile(reader_, entry, path, folders_);
    }
    OrderedJobs::Job job;
    job.run = [path, bytes, entry] { return WriteEntryFile(path, *bytes, entry, false); };
    job.undo = [path] { RemoveMadeFile(path); };
    job.retire = [path, bytes, entry](uint32_t result) {
      // A file already there is replaced here, in its turn.
      return result == ERROR_FILE_EXISTS ? WriteEntryFile(path, *bytes, entry, true) : result;
    };
    if (inFlight_.size() >= kInFlightNames) inFlight_.erase(inFlight_.begin());
    inFlight_.push_back(full);
    return OutcomeOf(jobs_.Submit(std::move(job)));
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
  const std::wstring folder_;
  const std::wstring fullFolder_;
  const HeldArchive* held_;
  const DeltaBases& bases_;
  const std::wstring fullUnpacked_;
  std::wstring failedFile_;
  bool madeDeclinedFolder_ = false;
  FolderCache folders_;
  std::vector<std::wstring> inFlight_;  // full paths of the latest queued entries
  OrderedJobs jobs_;
};

int Extract(const std::wstring& archivePath, const std::wstring& targetFolder, const std::vector<std::wstring>& held,
            std::unique_ptr<HeldArchive>* heldArchive, const DeltaBases& bases, std::wstring* failedFile) {
  if (!::PathFileExistsW(archivePath.c_str())) return 0;
  UniqueFile file(::CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 0;
  auto archive = std::make_unique<OpenArchive>(std::move(file));
  ZipReader& reader = archive->reader;
  if (!reader.Open()) return 0;
  std::unique_ptr<HeldArchive> holding;
  if (heldArchive != nullptr && !held.empty()) {
    holding = std::make_unique<HeldArchive>(targetFolder, held);
    if (!holding->CanHold(reader)) holding.reset();
    reader.Rewind();
  }
  const uint64_t count = reader.EntryCount();
  Extraction extraction(reader, targetFolder, holding.get(), bases);
  EntryOutcome outcome = EntryOutcome::kDone;
  uint64_t end = count;  // the first entry not taken
  for (uint64_t i = 0; i < count && outcome == EntryOutcome::kDone; ++i) {
    ZipEntry entry;
    if (reader.NextEntry(&entry)) {
      outcome = extraction.Entry(entry);
    } else {
      // Unreadable directory record: the entries before it count first.
      outcome = extraction.Settle();
      if (outcome == EntryOutcome::kDone) outcome = EntryOutcome::kFailed;
    }
    // A folder made whose attributes could not be set stays, as taken.
    if (outcome != EntryOutcome::kDone) end = extraction.MadeDeclinedFolder() ? i + 1u : i;
  }
  if (outcome == EntryOutcome::kDone) outcome = extraction.Settle();
  if (outcome == EntryOutcome::kFailed) {
    if (failedFile != nullptr) *failedFile = extraction.FailedFile();
    return 0;
  }
  // Declined: the entries behind it stay packed.
  if (holding) {
    holding->Keep(std::move(archive), end);
    *heldArchive = std::move(holding);
  }
  return 1;
}

}  // namespace

int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder) {
  return ExtractZipFile(archivePath, targetFolder, {}, nullptr);
}

int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                   const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive) {
  return ExtractZipFile(archivePath, targetFolder, held, heldArchive, {}, nullptr);
}

int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                   const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive,
                   const DeltaBases& bases, std::wstring* failedFile) {
  try {
    return Extract(archivePath, targetFolder, held, heldArchive, bases, failedFile);
  } catch (...) {  // out of memory for a name or path: nothing may leave
    return 0;
  }
}

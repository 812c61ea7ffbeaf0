#include "system/archive_install.h"

#include <windows.h>

#include <utility>

#include "common/text.h"
#include "common/unique_handle.h"
#include "container/entry_stamp.h"
#include "container/file_stream.h"
#include "container/held_archive.h"
#include "system/install_target.h"

namespace {

// The folders below the target folder, made level by level as the copy
// makes them; files come folder by folder, so most need nothing made.
class TargetFolders {
 public:
  explicit TargetFolders(const std::wstring& root) : root_(root) {}

  // 0, or the error of the level that could not be made, whose full path
  // goes to `failed`.
  uint32_t Make(const std::wstring& below, std::wstring* failed) {
    if (below.empty() || below == last_) return 0;
    for (size_t end = below.find(L'\\'); ; end = below.find(L'\\', end + 1)) {
      const std::wstring level = below.substr(0, end);
      if (!Made(level) && !::CreateDirectoryW(JoinPath(root_, level).c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
          *failed = JoinPath(root_, level);
          return error;
        }
      }
      if (end == std::wstring::npos) break;
    }
    last_ = below;
    return 0;
  }

 private:
  // The level is the last folder made or one above it.
  bool Made(const std::wstring& level) const {
    return last_.size() >= level.size() && last_.compare(0, level.size(), level) == 0 &&
           (last_.size() == level.size() || last_[level.size()] == L'\\');
  }

  const std::wstring root_;
  std::wstring last_;  // below the root; empty: the root, made first
};

// Writes a held file's data into its open target, as the copy from the
// work folder would: the entry's time, and a target that could not be
// written to its end removed. The target is closed when this returns.
uint32_t WriteEntry(ZipReader& reader, const ZipEntry& entry, UniqueFile out, const std::wstring& target) {
  FileSink sink(out.get());
  const ZipDataResult read = reader.ReadEntryData(entry, sink);
  if (read != ZipDataResult::kOk) {
    // The data was checked when the archive was unpacked, and the archive
    // has been shut to writers since: only reading it again can fail.
    return AbandonTarget(out, target, read == ZipDataResult::kSinkFailed ? sink.error() : ERROR_READ_FAULT);
  }
  FILETIME lastWrite{};
  if (EntryLastWrite(entry, &lastWrite)) ::SetFileTime(out.get(), nullptr, nullptr, &lastWrite);
  return 0;
}

// One held file onto its target, as the copy from the work folder puts it
// there: a new target takes the entry's attributes; an existing one is
// opened up for the write and gets its own attributes back afterwards,
// also when the write fails. Nobody else may touch the target while it is
// written: a target held open by a program fails, untouched.
uint32_t InstallFile(ZipReader& reader, const ZipEntry& entry, const std::wstring& source, const std::wstring& target) {
  TraceInstall(source, target);
  const DWORD attributes = EntryFileAttributes(entry);
  // A new target is tried first: asking for a missing file's attributes
  // costs about as much as making it.
  UniqueFile made(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
  if (made) return WriteEntry(reader, entry, std::move(made), target);
  if (::GetLastError() != ERROR_FILE_EXISTS) return ::GetLastError();
  const OpenedUpTarget opened(target, ::GetFileAttributesW(target.c_str()));
  UniqueFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
  if (!out) return ::GetLastError();
  return WriteEntry(reader, entry, std::move(out), target);
}

}  // namespace

PhaseResult InstallHeldFolder(HeldArchive& archive, const std::wstring& from, const std::wstring& to) {
  const int index = archive.HeldFolderNamed(from);
  if (index < 0) return PhaseResult::Done();
  if (!::CreateDirectoryW(to.c_str(), nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return PhaseResult::Failed(error, to);
  }
  TargetFolders folders(to);
  ZipReader& reader = archive.Reader();
  std::wstring failed;  // the file or folder that could not be written
  const uint32_t error =
      archive.ForEachEntry(index, [&](const std::wstring& below, const ZipEntry& entry) -> uint32_t {
        if (entry.IsFolder()) return folders.Make(below, &failed);
        if (const uint32_t made = folders.Make(BeforeLastBackslash(below), &failed)) return made;
        const uint32_t result = InstallFile(reader, entry, JoinPath(from, below), JoinPath(to, below));
        if (result != 0) failed = JoinPath(to, below);
        return result;
      });
  return PhaseResult::FromError(error, failed);
}

#include "system/archive_install.h"

#include <windows.h>

#include "common/remove_file.h"
#include "common/text.h"
#include "common/trace.h"
#include "common/unique_handle.h"
#include "container/entry_stamp.h"
#include "container/file_stream.h"
#include "container/held_archive.h"
#include "system/copy_failure.h"

namespace {

// The folders below the target folder, made level by level as the copy
// makes them; files come folder by folder, so most need nothing made.
class TargetFolders {
 public:
  explicit TargetFolders(const std::wstring& root) : root_(root) {}

  // 0, or the error of the level that could not be made.
  uint32_t Make(const std::wstring& below) {
    if (below.empty() || below == last_) return 0;
    for (size_t end = below.find(L'\\'); ; end = below.find(L'\\', end + 1)) {
      const std::wstring level = below.substr(0, end);
      if (!Made(level) && !::CreateDirectoryW(JoinPath(root_, level).c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return error;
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

// Makes the target of a held file, or opens an existing one up for the
// write (`before`: its attributes then, else INVALID_FILE_ATTRIBUTES). A new
// target is tried first: asking for a missing file's attributes costs about
// as much as making it.
UniqueFile OpenTarget(const std::wstring& target, DWORD attributes, DWORD* before) {
  // Nobody else may touch the target while it is written; a target held
  // open by a program fails here, untouched.
  *before = INVALID_FILE_ATTRIBUTES;
  UniqueFile out(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
  if (out || ::GetLastError() != ERROR_FILE_EXISTS) return out;
  *before = ::GetFileAttributesW(target.c_str());
  if (*before != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  out.reset(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
  return out;
}

// One held file onto its target, as the copy from the work folder puts it
// there: an existing target is opened up for the write and gets its own
// attributes back afterwards; a new one takes the entry's. A target that
// could not be written to its end is removed.
uint32_t InstallFile(ZipReader& reader, const ZipEntry& entry, const std::wstring& source, const std::wstring& target) {
  TraceLine(L"Vesk : copy " + source + L" to " + target);
  DWORD before = INVALID_FILE_ATTRIBUTES;
  UniqueFile out = OpenTarget(target, EntryFileAttributes(entry), &before);
  if (!out) return ::GetLastError();
  FileSink sink(out.get());
  const ZipDataResult read = reader.ReadEntryData(entry, sink);
  if (read != ZipDataResult::kOk) {
    out.reset();
    RemoveMadeFile(target);  // it may have been made read-only
    // The data was checked when the archive was unpacked, and the archive
    // has been shut to writers since: only reading it again can fail.
    return read == ZipDataResult::kSinkFailed ? sink.error() : ERROR_READ_FAULT;
  }
  FILETIME lastWrite{};
  if (EntryLastWrite(entry, &lastWrite)) ::SetFileTime(out.get(), nullptr, nullptr, &lastWrite);
  out.reset();
  if (before != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target.c_str(), before);
  return 0;
}

}  // namespace

uint32_t InstallHeldFolder(RunHost& host, HeldArchive& archive, const std::wstring& from, const std::wstring& to) {
  const int index = archive.HeldFolderNamed(from);
  if (index < 0) return 0;
  if (!::CreateDirectoryW(to.c_str(), nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return ReportCopyFailure(host, error);
  }
  TargetFolders folders(to);
  ZipReader& reader = archive.Reader();
  const uint32_t error =
      archive.ForEachEntry(index, [&](const std::wstring& below, const ZipEntry& entry) -> uint32_t {
        if (entry.IsFolder()) return folders.Make(below);
        if (const uint32_t made = folders.Make(BeforeLastBackslash(below))) return made;
        return InstallFile(reader, entry, JoinPath(from, below), JoinPath(to, below));
      });
  return error != 0 ? ReportCopyFailure(host, error) : 0;
}

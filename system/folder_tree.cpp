#include "system/folder_tree.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/full_path.h"
#include "common/ordered_jobs.h"
#include "common/remove_file.h"
#include "common/text.h"
#include "common/unique_handle.h"
#include "system/extended_path.h"
#include "system/file_copy.h"
#include "system/install_target.h"

namespace {

bool IsDotEntry(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

bool IsFolder(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

SourceStamp StampOf(const WIN32_FIND_DATAW& entry) {
  SourceStamp stamp;
  stamp.attributes = entry.dwFileAttributes;
  stamp.lastWrite = entry.ftLastWriteTime;
  return stamp;
}

// A file no bigger than this whose target does not exist yet is copied on a
// helper thread (see OrderedJobs); a failure there undoes the files queued
// behind it, which were all new. Others are copied here, in their turn.
constexpr uint64_t kHelperCopyLimit = 64 * 1024;

uint32_t CopyNewSmallFile(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                          uint64_t size) {
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size + 1]);
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  return CopyOneFileData(source, target, stamp, CREATE_NEW, buffer.get(), static_cast<size_t>(size + 1));
}

// One copy of a folder tree. Files are taken in enumeration order, and the
// result on disk is that of copying them one after another: up to the first
// failure, nothing after it.
class TreeCopy {
 public:
  PhaseResult Folder(const std::wstring& from, const std::wstring& to) {
    if (!::CreateDirectoryW(to.c_str(), nullptr)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return PhaseResult::Failed(error, to);
    }

    WIN32_FIND_DATAW entry;
    UniqueFind find(::FindFirstFileW(JoinPath(from, L"*.*").c_str(), &entry));
    if (!find) return PhaseResult::Done();  // nothing to copy is not a failure
    do {
      if (IsDotEntry(entry.cFileName)) continue;
      const std::wstring source = JoinPath(from, entry.cFileName);
      const std::wstring target = JoinPath(to, entry.cFileName);
      if (IsFolder(entry)) {
        // This folder's files settle first: a failure among them comes
        // before anything of the folders below.
        if (const uint32_t error = jobs_.Drain()) return PhaseResult::Failed(error, failedTarget_);
        // A nested level that fails with ERROR_ALREADY_EXISTS counts as done.
        const PhaseResult nested = Folder(source, target);
        if (!nested.done && nested.error != ERROR_ALREADY_EXISTS) return nested;
      } else if (const uint32_t error = File(source, target, entry)) {
        return PhaseResult::Failed(error, failedTarget_);
      }
    } while (::FindNextFileW(find.get(), &entry));
    return PhaseResult::FromError(jobs_.Drain(), failedTarget_);
  }

 private:
  uint32_t File(const std::wstring& source, const std::wstring& target, const WIN32_FIND_DATAW& entry) {
    const DWORD before = ::GetFileAttributesW(target.c_str());
    const bool isNew = before == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND;
    const uint64_t size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    // A name with "~" may be another file's short name, which a queued copy
    // can make: such a name goes in its turn and is looked at after them.
    const bool mayBeShortName = std::wcschr(entry.cFileName, L'~') != nullptr;
    if (isNew && size <= kHelperCopyLimit && !mayBeShortName) {
      const SourceStamp stamp = StampOf(entry);
      OrderedJobs::Job job;
      job.run = [source, target, stamp, size] { return CopyNewSmallFile(source, target, stamp, size); };
      job.undo = [target] { RemoveMadeFile(target); };
      job.retire = [this, source, target, stamp](uint32_t result) -> uint32_t {
        TraceInstall(source, target);
        // Made by someone else meanwhile: copied over here, as any target.
        if (result == ERROR_FILE_EXISTS) result = CopyOver(source, target, stamp, ::GetFileAttributesW(target.c_str()));
        return Failed(result, target);
      };
      return jobs_.Submit(std::move(job));
    }
    if (const uint32_t error = jobs_.Drain()) return error;
    TraceInstall(source, target);
    return Failed(
        CopyOver(source, target, StampOf(entry), mayBeShortName ? ::GetFileAttributesW(target.c_str()) : before),
        target);
  }

  // Notes the target of a copy that failed, for the report; passes the
  // result on.
  uint32_t Failed(uint32_t result, const std::wstring& target) {
    if (result != 0) failedTarget_ = target;
    return result;
  }

  // Copies in this thread onto a target that may exist (`before`: its
  // attributes, or INVALID_FILE_ATTRIBUTES). A read-only, hidden or system
  // target is opened up for the copy and gets its own attributes back
  // afterwards, not those of the source, also when the copy fails.
  uint32_t CopyOver(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                    DWORD before) {
    if (!buffer_) buffer_.reset(new (std::nothrow) unsigned char[kCopyBufferSize]);
    if (!buffer_) return ERROR_NOT_ENOUGH_MEMORY;
    const OpenedUpTarget opened(target, before);
    return CopyOneFileData(source, target, stamp, CREATE_ALWAYS, buffer_.get(), kCopyBufferSize);
  }

  std::unique_ptr<unsigned char[]> buffer_;  // for the copies made in this thread
  OrderedJobs jobs_;
  std::wstring failedTarget_;  // the target of the copy that failed
};

}  // namespace

PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to) {
  TreeCopy copy;
  return copy.Folder(from, to);
}

namespace {

// Deletes what is inside `folder` (a path in the "\\?\" form), depth first,
// then the folder itself. Read-only entries are opened up first. A folder
// that is a link (junction, symbolic link) is removed as a link and never
// entered: what it points to lies outside the tree and stays. Entries that
// cannot go stay; the walk goes on with the rest.
void DeleteTreeContents(const std::wstring& folder, OrderedJobs& jobs) {
  WIN32_FIND_DATAW entry;
  {
    UniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &entry));
    if (find) {
      do {
        if (IsDotEntry(entry.cFileName)) continue;
        const std::wstring path = JoinPath(folder, entry.cFileName);
        const DWORD attributes = entry.dwFileAttributes;
        if (!IsFolder(entry)) {
          // Files go on the helper threads; what cannot go is simply left.
          OrderedJobs::Job job;
          job.run = [path, attributes]() -> uint32_t {
            if (attributes & FILE_ATTRIBUTE_READONLY) {
              ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
            }
            ::DeleteFileW(path.c_str());
            return 0;
          };
          job.retire = [](uint32_t) -> uint32_t { return 0; };
          jobs.Submit(std::move(job));
          continue;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
          ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
          ::RemoveDirectoryW(path.c_str());
        } else {
          DeleteTreeContents(path, jobs);
        }
      } while (::FindNextFileW(find.get(), &entry));
    }
  }  // the search handle closes before its folder goes
  jobs.Drain();  // and so do the folder's files
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    ::SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

void DeleteFolderTree(const std::wstring& folder) {
  // A walk of our own rather than the shell's delete: nothing can be shown,
  // nothing goes to the Recycle Bin, and it costs a fraction of the time on
  // trees of thousands of files. The "\\?\" form reaches names that plain
  // paths would alter (trailing dots or blanks) and trees deeper than
  // MAX_PATH.
  // The "\\?\" form takes no ".." or "." components: resolve them first.
  const std::wstring full = FullPath(folder);
  if (full.empty()) return;
  const std::wstring extended = ExtendedLengthPath(full);
  const DWORD attributes = ::GetFileAttributesW(extended.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    ::RemoveDirectoryW(extended.c_str());  // a link: remove it, keep its target
    return;
  }
  OrderedJobs jobs;
  DeleteTreeContents(extended, jobs);
}

std::wstring FindFileInTree(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW entry;
  UniqueFind find(::FindFirstFileW(JoinPath(folder, L"*.*").c_str(), &entry));
  if (!find) return {};
  do {
    if (IsDotEntry(entry.cFileName)) continue;
    const std::wstring path = JoinPath(folder, entry.cFileName);
    if (IsFolder(entry)) {
      std::wstring found = FindFileInTree(path, name);
      if (!found.empty()) return found;
    } else if (name == entry.cFileName) {
      return path;
    }
  } while (::FindNextFileW(find.get(), &entry));
  return {};
}

#include "system/folder_tree.h"

#include <windows.h>

#include <cwchar>
#include <utility>

#include "common/full_path.h"
#include "common/ordered_jobs.h"
#include "common/text.h"
#include "common/unique_handle.h"
#include "system/extended_path.h"
#include "system/install_walker.h"

namespace {

bool IsDotEntry(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

bool IsNotThere(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsFolder(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file as the enumeration that found it reports it (under Wine a query of
// the open file costs more than the copy of a small file).
SourceStamp StampOf(const WIN32_FIND_DATAW& entry) {
  SourceStamp stamp;
  stamp.attributes = entry.dwFileAttributes;
  stamp.lastWrite = entry.ftLastWriteTime;
  return stamp;
}

uint64_t SizeOf(const WIN32_FIND_DATAW& entry) {
  return (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
}

// A folder on disk as the source of an install: its entries in the order
// the enumeration delivers them, files and folders mixed, each folder
// entered as soon as it comes.
class FolderSource {
 public:
  explicit FolderSource(InstallWalker& walker) : walker_(walker) {}

  // `from`: the folder being read; `below`: where it lies below the top one.
  uint32_t Folder(const std::wstring& from, const std::wstring& below) {
    if (const uint32_t error = walker_.MakeFolder(below)) return error;
    WIN32_FIND_DATAW entry;
    UniqueFind find(::FindFirstFileW(JoinPath(from, L"*.*").c_str(), &entry));
    if (!find) {
      // A source that is not there has nothing to copy; one that is there
      // but cannot be listed (a file, say) must not pass for an empty one.
      const DWORD error = ::GetLastError();
      if (IsNotThere(from)) return 0;
      return walker_.FailedToRead(error, from);
    }
    do {
      if (IsDotEntry(entry.cFileName)) continue;
      const std::wstring name = below.empty() ? entry.cFileName : JoinPath(below, entry.cFileName);
      if (IsFolder(entry)) {
        // This folder's files settle first: a failure among them comes
        // before anything of the folders below.
        if (const uint32_t error = walker_.Settle()) return error;
        // Any failure below counts: a folder that is there already is made
        // as far as the walker is concerned, so no code stands for it.
        if (const uint32_t error = Folder(JoinPath(from, entry.cFileName), name)) return error;
      } else if (const uint32_t error = walker_.PutFileFromDisk(name, StampOf(entry), SizeOf(entry))) {
        return error;
      }
    } while (::FindNextFileW(find.get(), &entry));
    // A listing cut short would leave the rest of the folder uncopied.
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) return walker_.FailedToRead(error, from);
    return walker_.Settle();
  }

 private:
  InstallWalker& walker_;
};

}  // namespace

PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to, StagedCopy& staging) {
  InstallWalker walker(from, to, staging);
  return walker.Result(FolderSource(walker).Folder(from, L""));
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

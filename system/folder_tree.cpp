#include "system/folder_tree.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "common/full_path.h"
#include "common/text.h"
#include "system/extended_path.h"
#include "system/file_copy.h"
#include "common/trace.h"
#include "common/unique_handle.h"
#include "update/outcome.h"
#include "update/report.h"

namespace {

bool IsDotEntry(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

bool IsFolder(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reports a copy failure where it happens and hands its code back unchanged.
// The message names the installer's own file, not the file that failed.
uint32_t ReportCopyFailure(RunHost& host, DWORD error) {
  wchar_t ownPath[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
  ReportOutcome(host, UpdateFailureMessage(LastComponent(ownPath)), kOutcomeUpdateFailed);
  return error;
}

uint32_t CopyOneFile(RunHost& host, const std::wstring& source, const std::wstring& target,
                     const WIN32_FIND_DATAW& entry, std::vector<unsigned char>& buffer) {
  // A read-only, hidden or system target is opened up for the copy and gets
  // its own attributes back afterwards, not those of the source.
  const DWORD before = ::GetFileAttributesW(target.c_str());
  if (before != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  TraceLine(L"Vesk : copy " + source + L" to " + target);
  SourceStamp stamp;
  stamp.attributes = entry.dwFileAttributes;
  stamp.lastWrite = entry.ftLastWriteTime;
  if (const uint32_t error = CopyOneFileData(source, target, stamp, buffer)) return ReportCopyFailure(host, error);
  if (before != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target.c_str(), before);
  return 0;
}

uint32_t CopyTree(RunHost& host, const std::wstring& from, const std::wstring& to,
                  std::vector<unsigned char>& buffer) {
  if (!::CreateDirectoryW(to.c_str(), nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return ReportCopyFailure(host, error);
  }

  WIN32_FIND_DATAW entry;
  UniqueFind find(::FindFirstFileW(JoinPath(from, L"*.*").c_str(), &entry));
  if (!find) return 0;  // nothing to copy is not a failure
  do {
    if (IsDotEntry(entry.cFileName)) continue;
    const std::wstring source = JoinPath(from, entry.cFileName);
    const std::wstring target = JoinPath(to, entry.cFileName);
    if (IsFolder(entry)) {
      // The nested level has reported its own failure; pass the code on.
      const uint32_t nested = CopyTree(host, source, target, buffer);
      if (nested != 0 && nested != ERROR_ALREADY_EXISTS) return nested;
    } else if (const uint32_t error = CopyOneFile(host, source, target, entry, buffer)) {
      return error;
    }
  } while (::FindNextFileW(find.get(), &entry));
  return 0;
}

}  // namespace

uint32_t CopyFolderTree(RunHost& host, const std::wstring& from, const std::wstring& to) {
  std::vector<unsigned char> buffer;  // one copy buffer for the whole tree
  return CopyTree(host, from, to, buffer);
}

namespace {

// Deletes what is inside `folder` (a path in the "\\?\" form), depth first,
// then the folder itself. Read-only entries are opened up first. A folder
// that is a link (junction, symbolic link) is removed as a link and never
// entered: what it points to lies outside the tree and stays. Entries that
// cannot go stay; the walk goes on with the rest.
void DeleteTreeContents(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  {
    UniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &entry));
    if (find) {
      do {
        if (IsDotEntry(entry.cFileName)) continue;
        const std::wstring path = JoinPath(folder, entry.cFileName);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
          ::SetFileAttributesW(path.c_str(), entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        }
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (IsFolder(entry)) {
          if (!link) DeleteTreeContents(path);
          else ::RemoveDirectoryW(path.c_str());
        } else {
          ::DeleteFileW(path.c_str());
        }
      } while (::FindNextFileW(find.get(), &entry));
    }
  }  // the search handle closes before its folder goes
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
  DeleteTreeContents(extended);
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

#include "container/zip_extract.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwctype>

#include "common/full_path.h"
#include "common/text.h"
#include "common/unique_handle.h"
#include "container/file_stream.h"
#include "container/zip_entry_path.h"
#include "container/zip_reader.h"

namespace {

enum class EntryOutcome { kDone, kDeclined, kFailed };

constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The last word on where a path lands, after Windows' own path rules have
// had their say: the target folder itself or below it.
bool LiesInFolder(const std::wstring& path, const std::wstring& fullFolder) {
  const std::wstring full = FullPath(path);
  if (full.empty() || fullFolder.empty()) return false;
  if (EqualIgnoringCase(full, fullFolder)) return true;
  std::wstring prefix = fullFolder;
  if (prefix.back() != L'\\') prefix.push_back(L'\\');
  return full.size() > prefix.size() && EqualIgnoringCase(full.substr(0, prefix.size()), prefix);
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
  void Forget() { last_.clear(); }

 private:
  std::wstring last_;
};

DWORD AttributesToSet(const ZipEntry& entry) {
  const DWORD a = entry.WindowsAttributes() & kSettableAttributes;
  return a != 0 ? a : FILE_ATTRIBUTE_NORMAL;
}

// The entry's modification time and attributes, set through the handle that
// wrote the file in one call (instead of a time call, a close and a second
// open of the file by name for the attributes).
bool SetTimeAndAttributes(HANDLE file, const ZipEntry& entry) {
  FILETIME local{}, utc{};
  if (!::DosDateTimeToFileTime(entry.dosDate, entry.dosTime, &local) || !::LocalFileTimeToFileTime(&local, &utc)) {
    return false;
  }
  FILE_BASIC_INFO info{};  // zero times are left as they are
  info.LastWriteTime.LowPart = utc.dwLowDateTime;
  info.LastWriteTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  info.FileAttributes = AttributesToSet(entry);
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
  return ::SetFileAttributesW(path.c_str(), AttributesToSet(entry)) ? EntryOutcome::kDone
                                                                     : EntryOutcome::kDeclined;
}

EntryOutcome ExtractFile(ZipReader& reader, const ZipEntry& entry, const std::wstring& path, FolderCache& folders) {
  if (entry.IsEncrypted()) return EntryOutcome::kFailed;  // no password is ever set
  if (entry.method != kMethodStored && entry.method != kMethodDeflate) return EntryOutcome::kDeclined;
  if (!folders.Ensure(BeforeLastBackslash(path))) return EntryOutcome::kFailed;
  UniqueFile file(CreateEntryFile(path));
  if (!file) return EntryOutcome::kFailed;
  FileSink sink(file.get());
  switch (reader.ReadEntryData(entry, sink)) {
    case ZipDataResult::kOk:
      break;
    case ZipDataResult::kUnsupportedMethod:
      return EntryOutcome::kDeclined;
    default:
      return EntryOutcome::kFailed;
  }
  return SetTimeAndAttributes(file.get(), entry) ? EntryOutcome::kDone : EntryOutcome::kDeclined;
}

EntryOutcome ExtractEntry(ZipReader& reader, const ZipEntry& entry, const std::wstring& folder,
                          const std::wstring& fullFolder, FolderCache& folders) {
  std::wstring relative;
  if (!MapEntryPath(DecodeEntryName(entry.name, entry.HasUtf8Name()), &relative)) {
    return EntryOutcome::kDeclined;
  }
  const std::wstring path = relative.empty() ? folder : JoinPath(folder, relative);
  if (!LiesInFolder(path, fullFolder)) return EntryOutcome::kDeclined;
  if (entry.IsFolder()) {
    folders.Forget();
    return ExtractFolder(entry, path);
  }
  if (relative.empty()) return EntryOutcome::kDeclined;  // a file cannot be the folder itself
  return ExtractFile(reader, entry, path, folders);
}

int Extract(const std::wstring& archivePath, const std::wstring& targetFolder) {
  if (!::PathFileExistsW(archivePath.c_str())) return 0;
  UniqueFile file(::CreateFileW(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 0;
  FileSource source(file.get());
  ZipReader reader(source);
  if (!reader.Open()) return 0;
  const std::wstring fullFolder = FullPath(targetFolder);
  const uint16_t count = reader.EntryCount();
  FolderCache folders;
  for (uint16_t i = 0; i < count; ++i) {
    ZipEntry entry;
    if (!reader.NextEntry(&entry)) return 0;
    const EntryOutcome outcome = ExtractEntry(reader, entry, targetFolder, fullFolder, folders);
    if (outcome == EntryOutcome::kFailed) return 0;
    if (outcome == EntryOutcome::kDeclined) break;  // the entries behind it stay packed
  }
  return 1;
}

}  // namespace

int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder) {
  try {
    return Extract(archivePath, targetFolder);
  } catch (...) {  // out of memory for a name or path: nothing may leave
    return 0;
  }
}

#include "container/held_archive.h"

#include <windows.h>

#include <algorithm>

#include "common/full_path.h"
#include "common/same_path.h"
#include "common/text.h"
#include "container/entry_stamp.h"
#include "container/entry_take.h"
#include "container/zip_entry_path.h"

namespace {

// A path as the file system tells paths apart, reduced to 64 bits. Two
// different paths with one key only make the archive unpack as usual.
uint64_t PathKey(std::wstring path) {
  ::CharUpperBuffW(&path[0], static_cast<DWORD>(path.size()));
  uint64_t key = 14695981039346656037ull;  // FNV-1a
  for (const wchar_t c : path) {
    key = (key ^ static_cast<uint16_t>(c)) * 1099511628211ull;
  }
  return key;
}

// A file entry that the unpacking takes and writes whole, with its time,
// never declining it.
bool TakenWhole(const ZipEntry& entry, EntryTake take) {
  FILETIME unused{};
  return take == EntryTake::kTake && EntryLastWrite(entry, &unused);
}

}  // namespace

HeldArchive::HeldArchive(const std::wstring& target, const std::vector<std::wstring>& held)
    : target_(target), fullTarget_(FullPath(target)) {
  for (const std::wstring& folder : held) held_.push_back(FullPath(folder));
}

int HeldArchive::FolderOf(const std::wstring& full) const {
  for (size_t i = 0; i < held_.size(); ++i) {
    if (!held_[i].empty() && IsOrLiesIn(full, held_[i])) return static_cast<int>(i);
  }
  return -1;
}

int HeldArchive::HeldFolderNamed(const std::wstring& folder) const {
  const std::wstring full = FullPath(folder);
  for (size_t i = 0; i < held_.size(); ++i) {
    if (!full.empty() && SameIgnoringCase(full, held_[i])) return static_cast<int>(i);
  }
  return -1;
}

bool HeldArchive::CanHold(ZipReader& reader) {
  if (fullTarget_.empty()) return false;
  reader.Rewind();
  std::vector<uint64_t> files;
  std::vector<uint64_t> folders;
  std::wstring lastParent;
  for (uint64_t i = 0; i < reader.EntryCount(); ++i) {
    ZipEntry entry;
    if (!reader.NextEntry(&entry)) return false;
    std::wstring relative;
    const EntryTake take = HowTheUnpackingTakes(entry, &relative);
    if (take == EntryTake::kDeclineClimbs) continue;  // declined: nothing behind it is taken
    if (relative.empty()) continue;  // the target folder itself
    if (!IsPlainPath(relative, target_.size())) return false;
    const std::wstring full = JoinPath(fullTarget_, relative);
    if (FullPath(JoinPath(target_, relative)) != full) return false;
    const int index = FolderOf(full);
    if (index < 0) continue;
    const std::wstring& root = held_[static_cast<size_t>(index)];
    if (full.size() == root.size()) {
      if (!entry.IsFolder()) return false;  // a file where the held folder should be
      continue;
    }
    if (entry.IsFolder()) {
      folders.push_back(PathKey(full));
    } else {
      if (!TakenWhole(entry, take)) return false;
      files.push_back(PathKey(full));
    }
    // The folders above it, which no file may also be; files come folder by
    // folder, so most share the previous one's.
    const std::wstring parent = BeforeLastBackslash(full);
    if (parent == lastParent) continue;
    lastParent = parent;
    for (std::wstring up = parent; up.size() > root.size(); up = BeforeLastBackslash(up)) {
      folders.push_back(PathKey(up));
    }
  }
  std::sort(files.begin(), files.end());
  if (std::adjacent_find(files.begin(), files.end()) != files.end()) return false;  // one file written twice
  std::sort(folders.begin(), folders.end());
  for (const uint64_t file : files) {
    if (std::binary_search(folders.begin(), folders.end(), file)) return false;  // a file and a folder in one place
  }
  return true;
}

uint32_t HeldArchive::ForEachEntry(int index, const Visit& visit) {
  ZipReader& reader = archive_->reader;
  reader.Rewind();
  const std::wstring& root = held_[static_cast<size_t>(index)];
  for (uint64_t i = 0; i < end_; ++i) {
    ZipEntry entry;
    if (!reader.NextEntry(&entry)) return ERROR_READ_FAULT;
    std::wstring relative;
    if (HowTheUnpackingTakes(entry, &relative) == EntryTake::kDeclineClimbs || relative.empty()) continue;
    const std::wstring full = JoinPath(fullTarget_, relative);
    if (FolderOf(full) != index) continue;
    const std::wstring below = full.size() == root.size() ? std::wstring() : full.substr(root.size() + 1);
    if (const uint32_t result = visit(below, entry)) return result;
  }
  return 0;
}

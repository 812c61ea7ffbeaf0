#include "container/held_archive.h"

#include <windows.h>

#include <algorithm>

#include "common/full_path.h"
#include "common/same_path.h"
#include "common/text.h"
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

}  // namespace

HeldArchive::HeldArchive(EntryRule rule, const std::vector<std::wstring>& held) : rule_(std::move(rule)) {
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
  if (rule_.FullFolder().empty()) return false;
  reader.Rewind();
  std::vector<uint64_t> files;
  std::vector<uint64_t> folders;
  std::wstring lastParent;
  for (uint64_t i = 0; i < reader.EntryCount(); ++i) {
    ZipEntry entry;
    if (!reader.NextEntry(&entry)) return false;
    const EntryPlace place = rule_.Judge(entry);
    // Skipped on purpose, nothing is done with it; refused, the unpacking
    // fails in its turn and holds nothing.
    if (!IsTaken(place.take)) continue;
    if (!IsPlainPath(place.relative, rule_.Folder().size())) return false;
    const std::wstring full = JoinPath(rule_.FullFolder(), place.relative);
    if (place.full != full) return false;
    const int index = FolderOf(full);
    if (index < 0) continue;
    const std::wstring& root = held_[static_cast<size_t>(index)];
    if (full.size() == root.size()) {
      if (place.take != EntryTake::kTakeFolder) return false;  // a file where the held folder should be
      continue;
    }
    if (place.take == EntryTake::kTakeFolder) {
      folders.push_back(PathKey(full));
    } else {
      if (place.take != EntryTake::kTakeFile) return false;  // a delta is made in the work folder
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
  for (uint64_t i = 0; i < reader.EntryCount(); ++i) {
    ZipEntry entry;
    if (!reader.NextEntry(&entry)) return ERROR_READ_FAULT;
    // The unpacking judged every entry in full and refused none: the
    // record's part of its rule gives the taken ones and their places.
    std::wstring relative;
    if (!IsTaken(HowTheUnpackingTakes(entry, &relative))) continue;
    const std::wstring full = JoinPath(rule_.FullFolder(), relative);
    if (FolderOf(full) != index) continue;
    const std::wstring below = full.size() == root.size() ? std::wstring() : full.substr(root.size() + 1);
    if (const uint32_t result = visit(below, entry)) return result;
  }
  return 0;
}

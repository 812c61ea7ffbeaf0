#pragma once
// An unpacked archive whose files below some folders were not written:
// they stay in the archive, which stays open and shut to writers,
// and go straight from it to their final place later. Writing them into the
// work folder and copying them from there would make each file twice, which
// on trees of thousands of small files is most of a run's time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_handle.h"
#include "container/entry_rule.h"
#include "container/file_stream.h"
#include "container/zip_reader.h"

// An archive file open for reading, other readers allowed, writers not.
struct OpenArchive {
  explicit OpenArchive(UniqueFile handle) : file(std::move(handle)), source(file.get()), reader(source) {}
  UniqueFile file;
  FileSource source;
  ZipReader reader;
};

class HeldArchive {
 public:
  // `rule`: the unpacking's rule, for the folder the archive is unpacked
  // into; `held`: folders below it whose files stay in the archive.
  HeldArchive(EntryRule rule, const std::vector<std::wstring>& held);

  // Whether holding is sound for this archive: every entry's path is a
  // plain one that Windows takes as it stands (no "~" that could make it
  // another's short alias, no character or length that the work folder
  // would refuse), and the held files are each written once, from data of
  // a method that the unpacking takes. Then a held file can only fail where
  // its copy would have failed, or for damaged data, which its staging
  // finds before any product file changes. Otherwise the whole archive is unpacked as
  // usual. Entries that the unpacking refuses are passed over here: it
  // fails in their turn, and then holds nothing. Reads the entries from the
  // first.
  bool CanHold(ZipReader& reader);

  // Which held folder a full path is or lies in (its index), or -1.
  int FolderOf(const std::wstring& full) const;
  // The held folder that `folder` names, or -1.
  int HeldFolderNamed(const std::wstring& folder) const;

  // After an unpacking that took the whole archive: the archive that the
  // held files are read from stays open from here.
  void Keep(std::unique_ptr<OpenArchive> archive) { archive_ = std::move(archive); }

  // The taken entries of held folder `index`, in the archive's order, with
  // their paths below that folder (empty for the folder itself). Stops at
  // the first nonzero result of `visit` and returns it.
  using Visit = std::function<uint32_t(const std::wstring& below, const ZipEntry& entry)>;
  uint32_t ForEachEntry(int index, const Visit& visit);

  ZipReader& Reader() { return archive_->reader; }

 private:
  std::unique_ptr<OpenArchive> archive_;
  const EntryRule rule_;
  std::vector<std::wstring> held_;  // full paths
};

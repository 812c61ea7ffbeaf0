#pragma once
// The unpacking's whole rule for one entry: the record's part
// (HowTheUnpackingTakes), then Windows' own: where its path rules put the
// entry, and whether it takes the entry's modification time. The unpacking,
// the held archive's check and the pack tool's explanation all judge
// entries here, so that what the pack tool calls sound is what a run takes.

#include <windows.h>

#include <string>

#include "container/entry_take.h"
#include "container/zip_records.h"

// Where a patch is unpacked on a usual Windows installation (its Common
// Templates folder): what the pack tool judges a payload's entries against.
extern const wchar_t kUsualUnpackFolder[];

// One entry as the unpacking sees it.
struct EntryPlace {
  EntryTake take = EntryTake::kRefuseClimbsOut;
  std::wstring relative;  // below the target folder, backslashes; empty: the folder itself
  std::wstring path;      // the target folder joined with `relative`: what is written (taken entries)
  std::wstring full;      // Windows' full form of `path` (taken entries)
  FILETIME lastWrite{};   // the entry's time as UTC (taken files and deltas)
};

class EntryRule {
 public:
  // `folder`: where the archive is unpacked.
  explicit EntryRule(std::wstring folder);

  EntryPlace Judge(const ZipEntry& entry) const;

  const std::wstring& Folder() const { return folder_; }
  // Windows' full form of the folder; empty when Windows cannot form one,
  // and then every entry is refused.
  const std::wstring& FullFolder() const { return fullFolder_; }

 private:
  const std::wstring folder_;
  const std::wstring fullFolder_;
};

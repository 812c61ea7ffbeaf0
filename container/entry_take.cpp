#include "container/entry_take.h"

#include "container/delta_format.h"
#include "container/zip_entry_path.h"

EntryTake HowTheUnpackingTakes(const ZipEntry& entry, std::wstring* relative) {
  relative->clear();
  if (!MapEntryPath(DecodeEntryName(entry.name, entry.HasUtf8Name()), relative)) return EntryTake::kDeclineClimbs;
  if (entry.IsFolder()) return EntryTake::kTake;
  if (relative->empty()) return EntryTake::kDeclineNoFileName;
  if (entry.IsEncrypted()) return EntryTake::kFailEncrypted;
  if (entry.method == kMethodDelta) return EntryTake::kTakeDelta;
  if (!IsKnownMethod(entry.method)) return EntryTake::kFailMethod;
  return EntryTake::kTake;
}

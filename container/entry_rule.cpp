#include "container/entry_rule.h"

#include <utility>

#include "common/full_path.h"
#include "common/same_path.h"
#include "common/text.h"
#include "container/entry_stamp.h"

const wchar_t kUsualUnpackFolder[] = L"C:\\ProgramData\\Microsoft\\Windows\\Templates";

namespace {

// A drive's root as Windows gives it ("C:\") ends in a backslash, which
// the comparison with the paths below it does not take.
std::wstring FullFolderOf(const std::wstring& folder) {
  std::wstring full = FullPath(folder);
  if (!full.empty() && full.back() == L'\\') full.pop_back();
  return full;
}

}  // namespace

EntryRule::EntryRule(std::wstring folder) : folder_(std::move(folder)), fullFolder_(FullFolderOf(folder_)) {}

EntryPlace EntryRule::Judge(const ZipEntry& entry) const {
  EntryPlace place;
  place.take = HowTheUnpackingTakes(entry, &place.relative);
  if (!IsTaken(place.take)) return place;
  place.path = JoinPath(folder_, place.relative);
  // The last word on where a path lands, after Windows' own path rules (a
  // device name, say) have had their say: the target folder or below it.
  place.full = FullPath(place.path);
  if (fullFolder_.empty() || place.full.empty() || !IsOrLiesIn(place.full, fullFolder_)) {
    place.take = EntryTake::kRefuseOutsideFolder;
    return place;
  }
  if (place.take != EntryTake::kTakeFolder && !EntryLastWrite(entry, &place.lastWrite)) {
    place.take = EntryTake::kRefuseTime;
  }
  return place;
}

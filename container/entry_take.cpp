/*
 * Judges one entry by its record alone and puts the verdict into words. HowTheUnpackingTakes maps
 * the decoded name to a path first, then settles folders, and looks at encryption and method for
 * files only. RefusalCause turns the result into a phrase, which RefusedEntryText hands to
 * EntryProblemText to be joined to the entry's name.
 */
#include "container/entry_take.h"

#include "common/text.h"
#include "container/delta_format.h"
#include "container/zip_entry_path.h"

EntryTake HowTheUnpackingTakes(const ZipEntry& entry, std::wstring* relative) {
  // Cleared first, so that a string reused from entry to entry carries nothing over.
  relative->clear();
  EntryPathFault fault = EntryPathFault::kNone;
  if (!MapEntryPath(DecodeEntryName(entry.name, entry.HasUtf8Name()), relative, &fault)) {
    return fault == EntryPathFault::kDotsAndBlanks ? EntryTake::kRefuseDotsAndBlanks : EntryTake::kRefuseClimbsOut;
  }
  // A folder's method and encryption flag say nothing: it has no data.
  if (entry.IsFolder()) return relative->empty() ? EntryTake::kSkipTargetFolder : EntryTake::kTakeFolder;
  if (relative->empty()) return EntryTake::kRefuseNoFileName;
  if (entry.IsEncrypted()) return EntryTake::kRefuseEncrypted;
  // Asked before IsKnownMethod, so a delta is taken whatever that test says of its method.
  if (IsDeltaMethod(entry.method)) return EntryTake::kTakeDelta;
  if (!IsKnownMethod(entry.method)) return EntryTake::kRefuseMethod;
  return EntryTake::kTakeFile;
}

std::wstring RefusalCause(EntryTake take, const ZipEntry& entry) {
  switch (take) {
    case EntryTake::kTakeFile:
    case EntryTake::kTakeDelta:
    case EntryTake::kTakeFolder:
    case EntryTake::kSkipTargetFolder:
      return {};
    case EntryTake::kRefuseClimbsOut:
      return L"climbs out of its folder";
    case EntryTake::kRefuseDotsAndBlanks:
      return L"has a part made only of dots and blanks";
    case EntryTake::kRefuseNoFileName:
      return L"is a file entry with no file name";
    case EntryTake::kRefuseEncrypted:
      return L"is encrypted";
    case EntryTake::kRefuseMethod:
      return L"uses compression method " + DecimalText(entry.method) + L", which the unpacking does not take";
    case EntryTake::kRefuseOutsideFolder:
      return L"lies outside its folder by Windows' own path rules";
    case EntryTake::kRefuseTime:
      return L"has a modification time that Windows cannot take";
  }
  // Reached only with a value outside the enumeration, as each case above returns.
  return {};
}

std::wstring EntryProblemText(const ZipEntry& entry, const std::wstring& what) {
  std::wstring name = DecodeEntryName(entry.name, entry.HasUtf8Name());
  for (wchar_t& c : name) {
    // A line feed (10) becomes "?", a blank (32) stays.
    if (c < 32 || c == 127) c = L'?';
  }
  return L"entry \"" + name + L"\": " + what;
}

std::wstring RefusedEntryText(EntryTake take, const ZipEntry& entry) {
  return EntryProblemText(entry, RefusalCause(take, entry));
}

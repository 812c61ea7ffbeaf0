/*
 * Sets what a description holds against what the program reads from it. ExplainKeys lists the keys
 * that are read, using KeyText to mark each value that is absent, cut or malformed;
 * ExplainUnreadText goes the other way, from the written sections and keys to those that no reader
 * asks for. Both take the written side from v.facts.written and the read side from v.d and the
 * other facts, and report through the Explanation they are given. The length of v.d.runList marks
 * where the run list ended, which ListEnd puts into words.
 */
#include "tools/pack/explain_description.h"

#include "common/text.h"

namespace {

// Accepts one optional sign followed by at least one digit: "+5" and "-12" pass, while "", "-", "
// 5" and "5x" fail. It judges the form alone and sets no limit on the size.
bool IsWholeNumber(const std::wstring& text) {
  size_t i = (!text.empty() && (text[0] == L'+' || text[0] == L'-')) ? 1 : 0;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
  }
  return true;
}

// The number n of a section named "PosRun<n>" (case does not count, as for
// the profile functions), -1 for other names; -2 for a name that only looks
// like one (leading zeros, a sign) and is never read.
int RunSectionNumber(const std::wstring& section, SameNameRule same) {
  const std::wstring prefix = kRunSectionPrefix;
  // The <= also turns away the bare prefix, so `digits` below has at least one character.
  if (section.size() <= prefix.size() || !same(section.substr(0, prefix.size()), prefix)) return -1;
  const std::wstring digits = section.substr(prefix.size());
  if (!IsWholeNumber(digits)) return -1;
  // "PosRun7" gives 7, while "PosRun07" and "PosRun+7" give -2. At most nine digits are let
  // through because 999999999 still fits an int; std::stoi would throw on a number that does not.
  if (digits[0] < L'0' || digits[0] > L'9' || (digits.size() > 1 && digits[0] == L'0') || digits.size() > 9) {
    return -2;
  }
  return std::stoi(digits);
}

// A section that ends the list by lacking FilePos but holds other keys
// was probably meant as an entry.
bool HasKeys(const Variant& v, const std::wstring& section) {
  std::wstring written;
  // Asked only of the section at which the list ended. If FilePos is present there, the end was
  // written on purpose and calls for no warning.
  if (v.facts.written->Value(section, kDescriptionKeys[kKeyFilePos].name, &written)) return false;  // FilePos "NONE"
  return !v.facts.written->Keys(section).empty();
}

}  // namespace

std::wstring KeyLabel(const DescriptionKey& key, size_t number) {
  return L"[" + KeySection(key, number) + L"] " + key.name;
}

// Starts from the value the program read and adds a remark where the written text differs. A call
// may also record a warning in `out`, so calling it twice for one key would warn twice. For a
// number key written "12abc" and read as 12 it returns 12 (written "12abc").
std::wstring KeyText(const Variant& v, DescriptionKeyId id, const std::wstring& readText, int readNumber,
                     Explanation& out, size_t number) {
  const DescriptionKey& key = kDescriptionKeys[id];
  std::wstring written;
  const bool present = v.facts.written->Value(KeySection(key, number), key.name, &written);
  std::wstring text = key.kind == KeyKind::kText ? Quote(readText) : std::to_wstring(readNumber);
  // Must come before the checks below: `written` holds no value of the description here, and an
  // empty text would be reported as not a whole number.
  if (!present) return text + L" (absent: the default)";
  // With a limit of 259, a text of 300 characters is shown as read, followed by "(cut from 300
  // characters)".
  if (key.kind == KeyKind::kText && written.size() > kMaxPathChars) {
    out.Warn(KeyLabel(key, number) + L" holds " + std::to_wstring(written.size()) +
             L" characters; the program reads only the first " + std::to_wstring(kMaxPathChars));
    text += L" (cut from " + std::to_wstring(written.size()) + L" characters)";
  }
  if (key.kind == KeyKind::kNumber && !IsWholeNumber(written)) {
    out.Warn(KeyLabel(key, number) + L" " + Quote(written) + L" is not a whole number; the program reads " +
             std::to_wstring(readNumber));
    text += L" (written " + Quote(written) + L")";
  }
  return text;
}

void ExplainKeys(const Variant& v, Explanation& out) {
  const Description& d = v.d;
  out.Line(1, L"keys as the program reads them:");
  // Both arrays are indexed by DescriptionKeyId, so their entries must keep its order from
  // kKeyCaption to kKeyZipName. Each key has its value in one array and a filler in the other;
  // KeyText picks by the key's kind. A key added within that range needs a place in both.
  const std::wstring texts[] = {d.caption, d.path, d.regKey, L"", d.fileName, L"", d.checkVersion, d.zipName};
  const int numbers[] = {0, 0, 0, d.isReg, 0, d.isCheckVer, 0, 0};
  for (size_t id = kKeyCaption; id <= kKeyZipName; ++id) {
    const DescriptionKey& key = kDescriptionKeys[id];
    out.Line(2, KeyLabel(key) + L" = " + KeyText(v, static_cast<DescriptionKeyId>(id), texts[id], numbers[id], out));
  }
  const IniSource& ini = v.facts.iniSource;
  // This condition and the next one must agree with those in ExplainUnreadText, else a key would
  // be listed as read and also noted as not read.
  if (v.source == InstallSource::kOtherIni) {
    out.Line(2, KeyLabel(kDescriptionKeys[kKeyAppName]) + L" = " + KeyText(v, kKeyAppName, ini.appName, 0, out));
    out.Line(2, KeyLabel(kDescriptionKeys[kKeyKeyName]) + L" = " + KeyText(v, kKeyKeyName, ini.keyName, 0, out));
  }
  if (v.source == InstallSource::kAskUser) {
    out.Line(2, KeyLabel(kDescriptionKeys[kKeyTempInstallPath]) + L" = " +
                    KeyText(v, kKeyTempInstallPath, v.facts.tempInstallPath, 0, out));
  }
}

// Sorts each written section by its run number against the length of the list. With two entries
// listed, PosRun0 and PosRun1 have their keys checked, PosRun2 is where the list ended, and
// PosRun3 lies beyond it.
void ExplainUnreadText(const Variant& v, Explanation& out) {
  const SameNameRule same = v.facts.same;
  const size_t listed = v.d.runList.size();
  for (const std::wstring& section : v.facts.written->Sections()) {
    const int number = RunSectionNumber(section, same);
    const std::wstring end = L"[" + RunSectionName(listed) + L"]";
    if (number == -2) {
      out.Warn(L"[" + section + L"] is never read: the program reads sections PosRun0, PosRun1, ... without "
               L"leading zeros or signs");
      continue;
    }
    // The test for >= 0 has to precede the cast: -1 turned into size_t would be huge and make
    // every ordinary section look like one beyond the list.
    if (number >= 0 && static_cast<size_t>(number) > listed) {
      out.Warn(L"[" + section + L"] is never read: the run list stops before it; " + ListEnd(v));
      continue;
    }
    if (number >= 0 && static_cast<size_t>(number) == listed) {
      if (HasKeys(v, section)) {
        out.Warn(end + L" has no FilePos: the run list ends there and its keys are never read");
      }
      continue;
    }
    // The keys that are read in this section; whatever else it holds is noted below.
    std::vector<DescriptionKeyId> keys;
    if (number >= 0) {
      keys = {kKeyFilePos, kKeyFileSource, kKeyOrder};
    } else if (same(section, kDescriptionKeys[kKeyCaption].section)) {
      keys = {kKeyCaption, kKeyPath, kKeyRegKey, kKeyIsReg, kKeyFileName, kKeyIsCheckVer, kKeyCheckVersion, kKeyZipName};
      if (v.source == InstallSource::kOtherIni) keys.insert(keys.end(), {kKeyAppName, kKeyKeyName});
    } else if (same(section, kDescriptionKeys[kKeyTempInstallPath].section) &&
               v.source == InstallSource::kAskUser) {
      keys = {kKeyTempInstallPath};
    } else {
      out.Note(L"section [" + section + L"] is not read");
      continue;
    }
    for (const std::wstring& key : v.facts.written->Keys(section)) {
      bool read = false;
      for (DescriptionKeyId id : keys) read = read || same(key, kDescriptionKeys[id].name);
      if (read) continue;
      // When Path does name an INI file, both names are already in `keys` for [Info] and do not
      // get this far. The test of `number` keeps the remark out of the PosRun sections.
      const bool readElsewhere =
          same(key, kDescriptionKeys[kKeyAppName].name) || same(key, kDescriptionKeys[kKeyKeyName].name);
      out.Note(L"[" + section + L"] " + key + L" is not read" +
               (number < 0 && readElsewhere ? L" (only when Path names an INI file)" : L""));
    }
  }
}

// Looks at the first section after the entries read, [PosRun2] for a list of two. As the list
// stopped there, a FilePos that is present can only be the end mark.
std::wstring ListEnd(const Variant& v) {
  const std::wstring next = RunSectionName(v.d.runList.size());
  std::wstring written;
  if (!v.facts.written->Value(next, kDescriptionKeys[kKeyFilePos].name, &written)) {
    // Value fails alike for a missing section and a missing key, so the section names are searched
    // to tell the two apart.
    bool sectionThere = false;
    for (const std::wstring& s : v.facts.written->Sections()) sectionThere = sectionThere || v.facts.same(s, next);
    return sectionThere ? L"it ends at [" + next + L"], which has no FilePos"
                        : L"it ends where there is no section [" + next + L"]";
  }
  return L"it ends at [" + next + L"], whose FilePos is \"NONE\"";
}

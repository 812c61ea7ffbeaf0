/*
 * Writes the part of an explanation that follows a run from finding the product to its closing
 * message. Each Explain function appends indented lines to the Explanation it is given and, where
 * the description will surprise its author, warnings as well. They read one const Variant and
 * share no other state, so the caller alone sets the order of the sections. What the description
 * already settles, such as a fixed install folder, is stated as a fact; what depends on the
 * machine is worded as a condition.
 */
#include "tools/pack/explain_run.h"

#include "container/zip_entry_path.h"
#include "system/install_rules.h"
#include "tools/pack/explain_description.h"
#include "update/description_keys.h"
#include "update/outcome.h"
#include "update/version_rules.h"

namespace {

// Works on its own copy and changes the letters a to z alone, so the result does not depend on the
// locale.
std::wstring AsciiUpper(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// substr clamps to the length of the text, so a path shorter than five characters is compared as
// it is. "hklm\Software" is cut to "HKLM\", whose first four characters match.
bool StartsWithHive(const std::wstring& path) {
  const std::wstring upper = AsciiUpper(path.substr(0, 5));
  return upper == L"HKEY_" || upper.substr(0, 4) == L"HKLM";
}

// A path with a single leading backslash counts as relative. The size tests come first, so a text
// of one character or none is not indexed past its end.
bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 2 && path[1] == L':') || (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

// "a", "a and b", "a, b and c".
std::wstring Enumeration(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The tests go in this order so that a single name, which is first and last at once, gets no "
    // and ".
    text += (i == 0 ? L"" : i + 1 == names.size() ? L" and " : L", ") + names[i];
  }
  return text;
}

// A FilePos that names a file outside its folder once joined to it: a ".."
// that climbs above it, or a drive or stream (":").
bool LeavesItsFolder(const std::wstring& filePos) {
  // Only receives the mapped path, which is not needed: what counts is whether MapEntryPath
  // succeeds.
  std::wstring inside;
  return filePos.find(L':') != std::wstring::npos || !MapEntryPath(filePos, &inside);
}

// The file entry that lands at `landing`, or null.
const PayloadEntry* FindLanding(const Variant& v, const std::wstring& landing) {
  // Landings are compared with the function the facts bring along, so no rule about case is set
  // here. The first match wins, and the pointer returned points into the payload's own entries, so
  // it is good only as long as they are.
  for (const PayloadEntry& e : v.facts.payload->entries) {
    if (!e.folder && v.facts.same(e.landing, landing)) return &e;
  }
  return nullptr;
}

// Whether a stop list runs: known for a fixed folder and for a FileName
// that holds the marker, else a condition on the folder found.
void ExplainStopList(const Variant& v, const StopListTest& test, Explanation& out) {
  const bool onExe = test.looksAt == StopSubject::kTargetProgram;
  const std::wstring name = std::wstring(test.marker) + L" list";
  const std::wstring looksAt = onExe ? L"the install folder joined with FileName" : L"the install folder's path";
  const std::wstring ends = L"every run ends " + Enumeration(test.ends) + L" (the " + name + L")";
  std::wstring when;
  bool mayRun = true;
  // FileName is part of the joined path, so a marker inside it settles the matter wherever the
  // folder turns out to be. That is why this test comes before the one on the source. A test that
  // looks at the folder alone skips this branch.
  if (onExe && Contains(v.d.fileName, test.marker)) {
    when = L"runs: FileName contains " + Quote(test.marker);
    out.Warn(L"[Info] FileName " + Quote(v.d.fileName) + L" contains " + Quote(test.marker) + L": " + ends);
  } else if (v.source == InstallSource::kPlainPath) {
    // With a fixed folder the subject is the real text, so the plan's answer is final and the
    // reason can quote it.
    mayRun = test.runs;
    when = std::wstring(test.runs ? L"runs: " : L"does not run: ") + looksAt + L", " + Quote(test.subject) +
           (test.runs ? L", contains " : L", does not contain ") + Quote(test.marker);
    if (test.runs) out.Warn(looksAt + L" " + Quote(test.subject) + L" contains " + Quote(test.marker) + L": " + ends);
  } else {
    // The folder is not known yet, so the line states the condition. mayRun stays true and the
    // commands are listed, as they may be executed.
    when = L"runs when " + looksAt + (onExe ? L" (" + test.subject + L")" : std::wstring()) + L" contains " +
           Quote(test.marker) + L" (case counts)";
  }
  out.Line(2, name + L": " + when);
  // A list known not to run keeps the line with its reason, but its commands would only mislead.
  if (!mayRun) return;
  for (const std::wstring& c : test.commands) out.Line(3, c);
}

// Returns the end of the program's line in the run list and adds warnings to `out` on the way.
// Each call adds them again, so ExplainRunList calls it once per entry and keeps the text.
std::wstring ProgramOrigin(const Variant& v, const PlannedProgram& p, Explanation& out) {
  const RunEntry& e = p.run;
  const std::wstring label = L"[" + RunSectionName(p.entry) + L"]";
  if (p.source == ProgramSource::kInstallFolder) {
    if (LeavesItsFolder(e.filePos)) {
      out.Warn(label + L" FilePos " + Quote(e.filePos) + L" leaves the install folder");
    }
    return L"from the install folder: " + p.path + L", else the first file of that name "
           L"below it; none: nothing starts";
  }
  const std::wstring& folder = p.payloadFolder;
  const std::wstring where = JoinPath(folder, e.filePos);
  if (LeavesItsFolder(e.filePos)) {
    out.Warn(label + L" FilePos " + Quote(e.filePos) + L" leaves its folder " + folder);
  }
  // Must come before the payload lookup, which would look for the folder itself as a file and
  // could add a second warning; ExplainRunList already warns of an empty FilePos.
  if (e.filePos.empty()) return L"from the patch: " + where + L", which names no program";
  std::wstring landing;
  // MapEntryPath fills `landing` before FindLanding reads it. An unreadable payload, a path that
  // cannot be mapped and a landing no file entry has all give null and are reported as missing.
  const PayloadEntry* found =
      v.facts.payload->readable && MapEntryPath(where, &landing) ? FindLanding(v, landing) : nullptr;
  if (found == nullptr) {
    out.Warn(label + L" " + Quote(e.filePos) + L" comes from the patch, but the payload has no " + where +
             L": nothing starts");
    return L"from the patch: " + where + L", MISSING from the payload";
  }
  return L"from the patch: " + where + L" (" + Plural(found->size, L"byte", L"bytes") + L")";
}

}  // namespace

// Branches on the source that ExplainVariant chose once for the whole variant, so this section and
// the stop lists speak of the same one. The switch has no default: a new source needs its own case
// here, or its section lacks the source and folder lines.
void ExplainProduct(const Variant& v, Explanation& out) {
  const Description& d = v.d;
  const std::wstring& temp = v.facts.tempInstallPath;
  const std::wstring& folder = v.places.location.installPath;
  // Shared by the cases so that a failed search reads the same everywhere. For kAskUser it applies
  // only when there is no folder to fall back on.
  const std::wstring endsThree = L"code 3, " + Quote(kNotFoundText) + L"; nothing is stopped, copied or run";
  out.Line(1, L"product:");
  switch (v.source) {
    case InstallSource::kBackupProduct:
      out.Line(2, L"source: the backup product (FileName is " + Quote(kBackupProductExe) +
                      L"; Path, IsReg and RegKey are not used)");
      out.Line(2, L"install folder, the first of:");
      out.Line(3, L"1. value \"Path\" of HKEY_LOCAL_MACHINE\\" + std::wstring(kBackupRegistryRoot) +
                      L"<first subkey whose name contains " + Quote(kBackupDataMarker) + L">\\" + kBackupProductExe +
                      L" (32-bit registry view)");
      // The registry value above is number 1, so the folders count from 2: i = 0 prints "2.".
      for (size_t i = 0; i < kBackupFolderCount; ++i) {
        out.Line(3, std::to_wstring(i + 2) + L". " + kBackupFolders[i] + L", when it holds " + kBackupProductExe);
      }
      out.Line(2, L"none of them: " + endsThree);
      break;
    case InstallSource::kAskUser:
      out.Line(2, L"source: the user (Path is \"?\"): the install-path dialog, shown in silent runs too;");
      out.Line(3, L"the run waits until it is closed");
      out.Line(2, L"install folder: the existing folder the user confirms");
      // kTextDefault is what an absent key reads as. With it, closing the dialog ends the run; any
      // other text is a folder the run falls back on, which is worth the warning below.
      out.Line(2, L"closed without a folder: [temp] InstallPath of the description, " + Quote(temp) +
                      (temp == kTextDefault ? L"; then " + endsThree : std::wstring()));
      if (temp != kTextDefault) {
        out.Warn(L"[temp] InstallPath " + Quote(temp) +
                 L" is set: a run whose user closes the dialog without a folder installs there");
      }
      break;
    case InstallSource::kRegistry:
      out.Line(2, L"source: a registry value (IsReg is " + std::to_wstring(d.isReg) + L")");
      out.Line(2, L"install folder: value " + Quote(d.regKey) + L" of HKEY_LOCAL_MACHINE\\" + d.path);
      out.Line(3, L"64-bit registry view; the 32-bit view only when the key is not in the 64-bit one");
      out.Line(2, L"key or value missing, or no such folder: " + endsThree);
      // Path is appended to the root key, so "HKLM\SOFTWARE\X" would be looked up as
      // "HKEY_LOCAL_MACHINE\HKLM\SOFTWARE\X".
      if (StartsWithHive(d.path)) {
        out.Warn(L"[Info] Path " + Quote(d.path) + L" names a root key; the program already reads below "
                 L"HKEY_LOCAL_MACHINE, so Path must begin below it (SOFTWARE\\...)");
      }
      if (d.regKey == kTextDefault) out.Warn(L"[Info] RegKey is absent: the program reads the value named \"NONE\"");
      break;
    case InstallSource::kOtherIni: {
      const IniSource& ini = v.facts.iniSource;
      out.Line(2, L"source: another INI file (IsReg is 0 and Path contains \".ini\")");
      // Windows looks for an INI file named without a path in its own folder, so a name without a
      // backslash gets that addition.
      out.Line(2, L"install folder: key " + Quote(ini.keyName) + L" of section [" + ini.appName + L"] in the file " +
                      Quote(d.path) + (d.path.find(L'\\') == std::wstring::npos ? L" of the Windows folder" : L""));
      out.Line(2, L"file, section or key missing (read as \"NONE\"), or no such folder: " + endsThree);
      if (ini.appName == kTextDefault) out.Warn(L"[Info] AppName is absent: the program reads section [NONE]");
      if (ini.keyName == kTextDefault) out.Warn(L"[Info] KeyName is absent: the program reads key \"NONE\"");
      break;
    }
    case InstallSource::kPlainPath:
      out.Line(2, L"source: a fixed folder (IsReg is 0 and Path holds no \".ini\")");
      // `folder` is what the plan's location made of Path. The text as written is added only when
      // the two differ.
      out.Line(2, L"install folder: " + Quote(folder) +
                      (folder != d.path ? L" (from Path " + Quote(d.path) + L")" : L""));
      out.Line(2, L"no such folder: " + endsThree);
      // The order of these tests matters: both "NONE" and an empty folder also fail IsAbsolute,
      // and would be called relative if that test came first.
      if (d.path == kTextDefault) {
        out.Warn(L"[Info] Path is absent: the install folder is \"NONE\", and every run ends with code 3");
      } else if (folder.empty()) {
        out.Warn(L"[Info] Path " + Quote(d.path) + L" gives an empty install folder: every run ends with code 3");
      } else if (!IsAbsolute(folder)) {
        out.Warn(L"install folder " + Quote(folder) +
                 L" is relative: it is looked for in the current folder of whoever starts the patch");
      }
      break;
  }
  // For a fixed folder the result is already printed above. For the other sources the text is
  // known only during a run, so the rule itself is told.
  if (v.source != InstallSource::kPlainPath) {
    out.Line(2, L"then: one trailing backslash removed; a text holding \".exe\" or \".EXE\" is cut at its last backslash");
  }
  out.Line(2, L"target program: " + v.plan.gate.program);
}

void ExplainStopLists(const Variant& v, Explanation& out) {
  out.Line(1, L"stop lists (after the install folder is found, before the version gate; each command waited for):");
  for (const StopListTest& test : v.plan.stopLists) ExplainStopList(v, test, out);
}

// Goes over the accepted versions twice. The first pass prints each one and counts those that some
// version can match; the second warns of single ones, and only when that count is not zero, since
// otherwise one warning covers them all.
void ExplainGate(const Variant& v, Explanation& out) {
  const Description& d = v.d;
  const GateStep& gate = v.plan.gate;
  if (!gate.on) {
    out.Line(1, L"version gate: off (IsCheckVer is 0); CheckVersion has no effect");
    return;
  }
  out.Line(1, L"version gate: on (IsCheckVer is " + std::to_wstring(d.isCheckVer) + L"): the FileVersion of " +
                  gate.program + L" must match one of:");
  if (d.fileName == kTextDefault) {
    out.Warn(L"[Info] FileName is absent: the gate reads the version of " + gate.program +
             L", which no product has, as 0.0.0.0");
  }
  // The list is split from the text the plan's gate holds, while the messages quote CheckVersion
  // from the description.
  const std::vector<std::wstring> accepted = SplitAcceptedVersions(gate.accepted);
  size_t matchable = 0;
  for (const std::wstring& a : accepted) {
    InstalledVersion example{};
    const size_t count = ComparedNumberCount(a);
    // Whether a version can match is shown by finding an example that does. `example` is used only
    // when that succeeds.
    if (ExampleMatchingVersion(a, &example)) {
      ++matchable;
      out.Line(2, a + L": its first " + std::to_wstring(count) + L" number" + (count == 1 ? L"" : L"s") +
                      L", e.g. " + RenderInstalledVersion(example, a));
    } else {
      out.Line(2, a + L": its first " + std::to_wstring(count) + L" number" + (count == 1 ? L"" : L"s") +
                      L"; no version matches it");
    }
  }
  if (accepted.empty()) out.Line(2, L"(no version: CheckVersion " + Quote(d.checkVersion) + L" holds none)");
  out.Line(2, L"a match: the installed numbers, joined by full stops, stand in the accepted version (or it in them)");
  out.Line(3, L"and are not glued to further digits (15.11.1.1 does not accept 15.11.1.10)");
  out.Line(2, L"refused: code 5 (the stop lists have run by then), with the text");
  out.Line(3, Quote(VersionRefusalMessage(d.checkVersion)));
  // An absent CheckVersion is itself a text that can be split, so it is tested first and gets its
  // own wording instead of one about what the split found.
  if (d.checkVersion == kTextDefault) {
    out.Warn(L"the version gate is on but CheckVersion is absent (read as \"NONE\"): every run is refused with code 5");
  } else if (accepted.empty()) {
    out.Warn(L"the version gate is on but CheckVersion " + Quote(d.checkVersion) +
             L" names no version: every run is refused with code 5");
  } else if (matchable == 0) {
    out.Warn(L"the version gate is on but no version matches CheckVersion " + Quote(d.checkVersion) +
             L": every run is refused with code 5");
  } else {
    // At least one version can match here, so the gate is usable and only the others are named.
    // With two accepted versions of which one can match, matchable is 1 and a single warning
    // follows.
    for (const std::wstring& a : accepted) {
      InstalledVersion example{};
      if (!ExampleMatchingVersion(a, &example)) {
        out.Warn(L"CheckVersion " + Quote(d.checkVersion) + L": the accepted version " + Quote(a) +
                 L" can never match (\" or \" splits at every blank, \"o\" and \"r\"; numbers have no leading zeros)");
      }
    }
  }
}

// Works in three steps: it finds the plan of each entry, makes the origin texts in list order,
// then prints the entries phase by phase. Making the texts first puts the warnings in list order,
// whatever the phases.
void ExplainRunList(const Variant& v, Explanation& out) {
  const std::vector<RunEntry>& list = v.d.runList;
  if (list.empty()) {
    out.Line(1, L"run list: empty; " + ListEnd(v));
    return;
  }
  // Section names count from index 0. The subtraction cannot wrap, because an empty list has
  // returned above.
  out.Line(1, L"run list: " +
                  (list.size() == 1 ? RunSectionName(0) : RunSectionName(0) + L" to " + RunSectionName(list.size() - 1)) +
                  L"; " + ListEnd(v));
  out.Line(2, L"each program starts hidden, without arguments, and is waited for, then " +
                  std::to_wstring(v.plan.pauseAfterProgramMs) + L" ms; exit codes are");
  out.Line(3, L"not examined, and a program that does not start does not stop the run");
  // Every entry runs before the copy, after it, or both: its plan is the
  // same in either phase.
  std::vector<const PlannedProgram*> planned(list.size(), nullptr);
  for (const auto* phase : {&v.plan.after, &v.plan.before}) {
    // An entry planned in both phases is written twice, and the second pointer stands. The
    // pointers lead into v.plan, which outlives this call, and p.entry must be an index into the
    // run list.
    for (const PlannedProgram& p : *phase) planned[p.entry] = &p;
  }
  std::vector<std::wstring> origins(list.size());
  for (size_t n = 0; n < list.size(); ++n) {
    const RunEntry& e = list[n];
    const std::wstring label = L"[" + RunSectionName(n) + L"]";
    KeyText(v, kKeyFileSource, L"", e.fileSource, out, n);  // warns of unreadable numbers
    KeyText(v, kKeyOrder, L"", e.order, out, n);
    if (e.filePos.empty()) out.Warn(label + L" FilePos is empty: nothing starts");
    if (RunsBeforeTheCopy(e) && RunsAfterTheCopy(e)) {
      out.Warn(label + L" Order " + std::to_wstring(e.order) + L": " + Quote(e.filePos) +
               L" runs twice, before and after the copy");
    }
    // Made once per entry, as an entry that runs twice would otherwise repeat its warnings. One
    // without a plan keeps an empty text.
    if (planned[n] != nullptr) origins[n] = ProgramOrigin(v, *planned[n], out);
  }
  // The phases stand in the order they run, and copyFollows puts the line about the copy between
  // them.
  const struct {
    const wchar_t* heading;
    const std::vector<PlannedProgram>* programs;
    bool copyFollows;
  } phases[] = {{L"before the copy:", &v.plan.before, true}, {L"after the copy:", &v.plan.after, false}};
  for (const auto& phase : phases) {
    out.Line(2, phase.heading);
    for (const PlannedProgram& p : *phase.programs) {
      const RunEntry& e = p.run;
      // Taken from the entry's Order, not from the phase being printed, so an entry marked "both"
      // shows that mark under either heading.
      const wchar_t* mark = !RunsAfterTheCopy(e) ? L"before" : !RunsBeforeTheCopy(e) ? L"after" : L"both";
      out.Line(3, RunSectionName(p.entry) + L" " + Quote(e.filePos) + L" (" + mark + L", Order " +
                      std::to_wstring(e.order) + L") " + origins[p.entry]);
    }
    if (phase.programs->empty()) out.Line(3, L"none");
    if (phase.copyFollows) out.Line(2, L"then " + CopyOrder(v, L" and ") + L" are copied");
  }
}

void ExplainOutcome(const Variant& v, Explanation& out) {
  out.Line(1, L"outcome when every step succeeds: code 0, " + Quote(kSuccessText));
  out.Line(1, L"message box title (interactive runs): " + Quote(v.d.caption));
}

std::wstring CopyOrder(const Variant& v, const wchar_t* between) {
  std::wstring text;
  // An empty `text` is the sign of the first name, which gets no separator. Two copies A and B
  // with " and " give "A and B"; a plan without copies gives an empty text.
  for (const PlannedCopy& copy : v.plan.copies) text += (text.empty() ? L"" : between) + std::wstring(copy.name);
  return text;
}

#include "tools/pack/explain.h"

#include <windows.h>

#include <cwctype>
#include <vector>

#include "common/text.h"
#include "container/zip_entry_path.h"
#include "system/install_rules.h"
#include "system/stop_lists.h"
#include "tools/pack/console.h"
#include "common/unique_handle.h"
#include "container/little_endian.h"
#include "tools/pack/description_text.h"
#include "tools/pack/descriptions.h"
#include "tools/pack/methods.h"
#include "tools/pack/payload_view.h"
#include "tools/pack/sample_descriptions.h"
#include "tools/pack/signature_view.h"
#include "tools/pack/variant_messages.h"
#include "update/description.h"
#include "update/description_keys.h"
#include "update/outcome.h"
#include "update/payload_folders.h"
#include "update/report.h"
#include "update/run_plan.h"
#include "update/version_rules.h"

namespace {

// Stand-ins for the places that only a run knows.
const wchar_t kInstallFolder[] = L"<install folder>";
const wchar_t kTemplatesFolder[] = L"<Common Templates folder>";
const wchar_t kWindowsFolder[] = L"<Windows folder>";

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring Plural(uint64_t n, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

// ---- Facts about the description text, through the profile functions ----

constexpr DWORD kLargeBuffer = 32767;

// The value as the description holds it, uncut; false when the key is absent.
bool WrittenValue(const std::wstring& file, const std::wstring& section, const wchar_t* key,
                  std::wstring* value) {
  static const wchar_t kAbsent[] = L"\x01absent\x01";
  std::vector<wchar_t> buffer(kLargeBuffer, L'\0');
  ::GetPrivateProfileStringW(section.c_str(), key, kAbsent, buffer.data(), kLargeBuffer, file.c_str());
  *value = buffer.data();
  return *value != kAbsent;
}

std::vector<std::wstring> NameList(const std::vector<wchar_t>& buffer) {
  std::vector<std::wstring> names;
  for (const wchar_t* p = buffer.data(); *p != L'\0'; p += wcslen(p) + 1) names.push_back(p);
  return names;
}

std::vector<std::wstring> SectionNames(const std::wstring& file) {
  std::vector<wchar_t> buffer(kLargeBuffer * 2, L'\0');
  ::GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size() - 2), file.c_str());
  return NameList(buffer);
}

std::vector<std::wstring> KeyNames(const std::wstring& file, const std::wstring& section) {
  std::vector<wchar_t> buffer(kLargeBuffer * 2, L'\0');
  ::GetPrivateProfileStringW(section.c_str(), nullptr, L"", buffer.data(), static_cast<DWORD>(buffer.size() - 2),
                             file.c_str());
  return NameList(buffer);
}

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
int RunSectionNumber(const std::wstring& section) {
  const std::wstring prefix = kRunSectionPrefix;
  if (section.size() <= prefix.size() || !SameFileName(section.substr(0, prefix.size()), prefix)) return -1;
  const std::wstring digits = section.substr(prefix.size());
  if (!IsWholeNumber(digits)) return -1;
  if (digits[0] < L'0' || digits[0] > L'9' || (digits.size() > 1 && digits[0] == L'0') || digits.size() > 9) {
    return -2;
  }
  return std::stoi(digits);
}

// A FilePos that names a file outside its folder once joined to it: a ".."
// that climbs above it, or a drive or stream (":").
bool LeavesItsFolder(const std::wstring& filePos) {
  std::wstring inside;
  return filePos.find(L':') != std::wstring::npos || !MapEntryPath(filePos, &inside);
}

// ---- The payload as one description sees it ----

struct Share {
  size_t files = 0;
  uint64_t bytes = 0;
  bool present = false;  // the folder exists after the unpacking
  void Add(const PayloadEntry& e) {
    present = true;
    if (!e.folder) {
      ++files;
      bytes += e.size;
    }
  }
  std::wstring Text() const {
    if (!present) return L"none";
    return Plural(files, L"file", L"files") + L", " + Plural(bytes, L"byte", L"bytes");
  }
};

struct PayloadSplit {
  Share windows, install, programs, otherInside, outside;
};

PayloadSplit SplitPayload(const PayloadView& payload, const std::wstring& zipName) {
  PayloadSplit split;
  for (const PayloadEntry& e : payload.entries) {
    const std::vector<std::wstring> parts = PathParts(e.landing);
    if (e.landing.empty() || !SameFileName(parts[0], zipName)) {
      split.outside.Add(e);
    } else if (parts.size() >= 2 && SameFileName(parts[1], kWindowsFilesFolder)) {
      split.windows.Add(e);
    } else if (parts.size() >= 2 && SameFileName(parts[1], kProductFilesFolder)) {
      split.install.Add(e);
    } else if (parts.size() >= 2 && SameFileName(parts[1], kRunProgramsFolder)) {
      split.programs.Add(e);
    } else if (parts.size() >= 2) {
      split.otherInside.Add(e);
    }
  }
  return split;
}

// The file entry that lands at `landing`, or null.
const PayloadEntry* FindLanding(const PayloadView& payload, const std::wstring& landing) {
  for (const PayloadEntry& e : payload.entries) {
    if (!e.folder && SameFileName(e.landing, landing)) return &e;
  }
  return nullptr;
}

// The compression methods of the files unpacked, "deflate" or "deflate, zstd"
// in archive order; empty without files.
std::wstring MethodList(const PayloadView& payload) {
  std::vector<uint16_t> methods;
  std::wstring text;
  for (const PayloadEntry& e : payload.entries) {
    if (e.folder) continue;
    bool known = false;
    for (const uint16_t m : methods) known = known || m == e.method;
    if (known) continue;
    text += (methods.empty() ? L"" : L", ") + MethodName(e.method);
    methods.push_back(e.method);
  }
  return text;
}

// "top folder "AP1"" or "top folders "AP1", "X"", in archive order.
std::wstring TopFolderList(const PayloadView& payload) {
  std::vector<std::wstring> tops;
  for (const PayloadEntry& e : payload.entries) {
    const std::wstring top = PathParts(e.landing)[0];
    bool known = false;
    for (const std::wstring& t : tops) known = known || SameFileName(t, top);
    if (!known) tops.push_back(top);
  }
  if (tops.empty()) return L"no entry to unpack";
  std::wstring text = L"top folder" + std::wstring(tops.size() == 1 ? L" " : L"s ");
  for (size_t i = 0; i < tops.size(); ++i) text += (i > 0 ? L", " : L"") + Quote(tops[i]);
  return text;
}

// ---- One description variant ----

class VariantExplanation {
 public:
  VariantExplanation(const std::wstring& file, const std::wstring& program, const PayloadView& payload,
                     const ExplainOptions& options, bool image32)
      : file_(file), program_(program), payload_(payload), options_(options), image32_(image32) {}

  // The explanation's lines; warnings counted in warnings().
  std::wstring Explain() {
    d_ = ReadDescription(file_);
    iniSource_ = ReadIniSource(file_);
    tempInstallPath_ = ReadTempInstallPath(file_);
    source_ = ChooseInstallSource(d_.fileName, d_.path, d_.isReg);
    if (source_ == InstallSource::kPlainPath) knownFolder_ = NormaliseInstallPath(d_.path);
    // The run's own plan, with stand-ins for the folders a run finds; an
    // earlier run's work folder is not assumed.
    const std::wstring folder = source_ == InstallSource::kPlainPath ? knownFolder_ : kInstallFolder;
    RunPlaces places;
    places.templates = kTemplatesFolder;
    places.windowsFolder = kWindowsFolder;
    places.location = {folder, JoinPath(folder, d_.fileName)};
    places.programFile = program_;
    plan_ = MakeRunPlan(d_, places);

    ExplainKeys();
    ExplainProduct();
    ExplainStopLists();
    ExplainGate();
    ExplainPayload();
    ExplainRunList();
    ExplainUnreadText();
    Line(1, L"outcome when every step succeeds: code 0, " + Quote(kSuccessText));
    Line(1, L"message box title (interactive runs): " + Quote(d_.caption));
    return out_;
  }

  const std::vector<std::wstring>& warnings() const { return warnings_; }
  const std::vector<std::wstring>& notes() const { return notes_; }

 private:
  void Line(int indent, const std::wstring& text) { out_ += std::wstring(2 * indent, L' ') + text + L"\n"; }
  void Warn(const std::wstring& text) { warnings_.push_back(text); }
  void Note(const std::wstring& text) { notes_.push_back(text); }

  static std::wstring KeyLabel(const DescriptionKey& key, int number = 0) {
    const std::wstring section = key.numbered ? key.section + std::to_wstring(number) : std::wstring(key.section);
    return L"[" + section + L"] " + key.name;
  }

  // One key as the program reads it, with what the description holds when
  // that differs.
  std::wstring KeyText(DescriptionKeyId id, const std::wstring& readText, int readNumber, int number = 0) {
    const DescriptionKey& key = kDescriptionKeys[id];
    const std::wstring section = key.numbered ? key.section + std::to_wstring(number) : std::wstring(key.section);
    std::wstring written;
    const bool present = WrittenValue(file_, section, key.name, &written);
    std::wstring text = key.kind == KeyKind::kText ? Quote(readText) : std::to_wstring(readNumber);
    if (!present) return text + L" (absent: the default)";
    if (key.kind == KeyKind::kText && written.size() > kMaxPathChars) {
      Warn(KeyLabel(key, number) + L" holds " + std::to_wstring(written.size()) +
           L" characters; the program reads only the first " + std::to_wstring(kMaxPathChars));
      text += L" (cut from " + std::to_wstring(written.size()) + L" characters)";
    }
    if (key.kind == KeyKind::kNumber && !IsWholeNumber(written)) {
      Warn(KeyLabel(key, number) + L" " + Quote(written) + L" is not a whole number; the program reads " +
           std::to_wstring(readNumber));
      text += L" (written " + Quote(written) + L")";
    }
    return text;
  }

  void ExplainKeys() {
    Line(1, L"keys as the program reads them:");
    const std::wstring texts[] = {d_.caption, d_.path, d_.regKey, L"", d_.fileName, L"", d_.checkVersion, d_.zipName};
    const int numbers[] = {0, 0, 0, d_.isReg, 0, d_.isCheckVer, 0, 0};
    for (size_t id = kKeyCaption; id <= kKeyZipName; ++id) {
      const DescriptionKey& key = kDescriptionKeys[id];
      Line(2, KeyLabel(key) + L" = " + KeyText(static_cast<DescriptionKeyId>(id), texts[id], numbers[id]));
    }
    if (source_ == InstallSource::kOtherIni) {
      Line(2, KeyLabel(kDescriptionKeys[kKeyAppName]) + L" = " + KeyText(kKeyAppName, iniSource_.appName, 0));
      Line(2, KeyLabel(kDescriptionKeys[kKeyKeyName]) + L" = " + KeyText(kKeyKeyName, iniSource_.keyName, 0));
    }
    if (source_ == InstallSource::kAskUser) {
      Line(2, KeyLabel(kDescriptionKeys[kKeyTempInstallPath]) + L" = " +
                  KeyText(kKeyTempInstallPath, tempInstallPath_, 0));
    }
  }

  void ExplainProduct() {
    const std::wstring endsThree = L"code 3, " + Quote(kNotFoundText) + L"; nothing is stopped, copied or run";
    Line(1, L"product:");
    switch (source_) {
      case InstallSource::kBackupProduct:
        Line(2, L"source: the backup product (FileName is " + Quote(kBackupProductExe) +
                    L"; Path, IsReg and RegKey are not used)");
        Line(2, L"install folder, the first of:");
        Line(3, L"1. value \"Path\" of HKEY_LOCAL_MACHINE\\" + std::wstring(kBackupRegistryRoot) + L"<first subkey whose name contains " +
                    Quote(kBackupDataMarker) + L">\\" + kBackupProductExe + L" (32-bit registry view)");
        for (size_t i = 0; i < kBackupFolderCount; ++i) {
          Line(3, std::to_wstring(i + 2) + L". " + kBackupFolders[i] + L", when it holds " + kBackupProductExe);
        }
        Line(2, L"none of them: " + endsThree);
        break;
      case InstallSource::kAskUser:
        Line(2, L"source: the user (Path is \"?\"): the install-path dialog, shown in silent runs too;");
        Line(3, L"the run waits until it is closed");
        Line(2, L"install folder: the existing folder the user confirms");
        Line(2, L"closed without a folder: [temp] InstallPath of the description, " + Quote(tempInstallPath_) +
                    (tempInstallPath_ == kTextDefault ? L"; then " + endsThree : std::wstring()));
        if (tempInstallPath_ != kTextDefault) {
          Warn(L"[temp] InstallPath " + Quote(tempInstallPath_) +
               L" is set: a run whose user closes the dialog without a folder installs there");
        }
        break;
      case InstallSource::kRegistry:
        Line(2, L"source: a registry value (IsReg is " + std::to_wstring(d_.isReg) + L")");
        Line(2, L"install folder: value " + Quote(d_.regKey) + L" of HKEY_LOCAL_MACHINE\\" + d_.path);
        Line(3, L"64-bit registry view; the 32-bit view only when the key is not in the 64-bit one");
        Line(2, L"key or value missing, or no such folder: " + endsThree);
        if (StartsWithHive(d_.path)) {
          Warn(L"[Info] Path " + Quote(d_.path) + L" names a root key; the program already reads below "
               L"HKEY_LOCAL_MACHINE, so Path must begin below it (SOFTWARE\\...)");
        }
        if (d_.regKey == kTextDefault) Warn(L"[Info] RegKey is absent: the program reads the value named \"NONE\"");
        break;
      case InstallSource::kOtherIni:
        Line(2, L"source: another INI file (IsReg is 0 and Path contains \".ini\")");
        Line(2, L"install folder: key " + Quote(iniSource_.keyName) + L" of section [" + iniSource_.appName +
                    L"] in the file " + Quote(d_.path) +
                    (d_.path.find(L'\\') == std::wstring::npos ? L" of the Windows folder" : L""));
        Line(2, L"file, section or key missing (read as \"NONE\"), or no such folder: " + endsThree);
        if (iniSource_.appName == kTextDefault) Warn(L"[Info] AppName is absent: the program reads section [NONE]");
        if (iniSource_.keyName == kTextDefault) Warn(L"[Info] KeyName is absent: the program reads key \"NONE\"");
        break;
      case InstallSource::kPlainPath:
        Line(2, L"source: a fixed folder (IsReg is 0 and Path holds no \".ini\")");
        Line(2, L"install folder: " + Quote(knownFolder_) +
                    (knownFolder_ != d_.path ? L" (from Path " + Quote(d_.path) + L")" : L""));
        Line(2, L"no such folder: " + endsThree);
        if (d_.path == kTextDefault) {
          Warn(L"[Info] Path is absent: the install folder is \"NONE\", and every run ends with code 3");
        } else if (knownFolder_.empty()) {
          Warn(L"[Info] Path " + Quote(d_.path) + L" gives an empty install folder: every run ends with code 3");
        } else if (!IsAbsolute(knownFolder_)) {
          Warn(L"install folder " + Quote(knownFolder_) +
               L" is relative: it is looked for in the current folder of whoever starts the patch");
        }
        break;
    }
    if (source_ != InstallSource::kPlainPath) {
      Line(2, L"then: one trailing backslash removed; a text holding \".exe\" or \".EXE\" is cut at its last backslash");
    }
    Line(2, L"target program: " + plan_.gate.program);
  }

  static bool StartsWithHive(const std::wstring& path) {
    const std::wstring upper = [&] {
      std::wstring u = path.substr(0, 5);
      for (wchar_t& c : u) c = static_cast<wchar_t>(::towupper(c));
      return u;
    }();
    return upper == L"HKEY_" || upper.substr(0, 4) == L"HKLM";
  }

  static bool IsAbsolute(const std::wstring& path) {
    return (path.size() >= 2 && path[1] == L':') || (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
  }

  // The programs a stop list ends: the image names of its taskkill lines.
  static std::wstring EndedPrograms(const std::vector<std::wstring>& commands) {
    std::vector<std::wstring> names;
    for (const std::wstring& c : commands) {
      const size_t at = c.find(L"/IM ");
      if (at != std::wstring::npos) names.push_back(c.substr(at + 4, c.find(L' ', at + 4) - (at + 4)));
    }
    std::wstring text;
    for (size_t i = 0; i < names.size(); ++i) {
      text += (i == 0 ? L"" : i + 1 == names.size() ? L" and " : L", ") + names[i];
    }
    return text;
  }

  // Whether a stop list runs: known for a fixed folder and for a FileName
  // that holds the marker, else a condition on the folder found.
  void StopList(const StopListTest& test) {
    const bool onExe = test.looksAt == StopSubject::kTargetProgram;
    const std::wstring name = std::wstring(test.marker) + L" list";
    const std::vector<std::wstring> commands =
        test.list == StopList::kHalden ? HaldenStopCommands() : PylonStopCommands();
    const std::wstring looksAt = onExe ? L"the install folder joined with FileName" : L"the install folder's path";
    const std::wstring ends = L"every run ends " + EndedPrograms(commands) + L" (the " + name + L")";
    std::wstring when;
    if (onExe && Contains(d_.fileName, test.marker)) {
      when = L"runs: FileName contains " + Quote(test.marker);
      Warn(L"[Info] FileName " + Quote(d_.fileName) + L" contains " + Quote(test.marker) + L": " + ends);
    } else if (source_ == InstallSource::kPlainPath) {
      when = std::wstring(test.runs ? L"runs: " : L"does not run: ") + looksAt + L", " + Quote(test.subject) +
             (test.runs ? L", contains " : L", does not contain ") + Quote(test.marker);
      if (test.runs) Warn(looksAt + L" " + Quote(test.subject) + L" contains " + Quote(test.marker) + L": " + ends);
    } else {
      when = L"runs when " + looksAt + (onExe ? L" (" + test.subject + L")" : std::wstring()) + L" contains " +
             Quote(test.marker) + L" (case counts)";
    }
    Line(2, name + L": " + when);
    if (when.rfind(L"does not run", 0) == 0) return;
    for (const std::wstring& c : commands) Line(3, c);
  }

  void ExplainStopLists() {
    Line(1, L"stop lists (after the install folder is found, before the version gate; each command waited for):");
    for (const StopListTest& test : plan_.stopLists) StopList(test);
  }

  void ExplainGate() {
    const GateStep& gate = plan_.gate;
    if (!gate.on) {
      Line(1, L"version gate: off (IsCheckVer is 0); CheckVersion has no effect");
      return;
    }
    Line(1, L"version gate: on (IsCheckVer is " + std::to_wstring(d_.isCheckVer) + L"): the FileVersion of " +
                gate.program + L" must match one of:");
    if (d_.fileName == kTextDefault) {
      Warn(L"[Info] FileName is absent: the gate reads the version of " + gate.program +
           L", which no product has, as 0.0.0.0");
    }
    const std::vector<std::wstring> accepted = SplitAcceptedVersions(gate.accepted);
    size_t matchable = 0;
    for (const std::wstring& a : accepted) {
      InstalledVersion example{};
      const size_t count = ComparedNumberCount(a);
      if (ExampleMatchingVersion(a, &example)) {
        ++matchable;
        Line(2, a + L": its first " + std::to_wstring(count) + L" number" + (count == 1 ? L"" : L"s") +
                    L", e.g. " + RenderInstalledVersion(example, a));
      } else {
        Line(2, a + L": its first " + std::to_wstring(count) + L" number" + (count == 1 ? L"" : L"s") +
                    L"; no version matches it");
      }
    }
    if (accepted.empty()) Line(2, L"(no version: CheckVersion " + Quote(d_.checkVersion) + L" holds none)");
    Line(2, L"a match: the installed numbers, joined by full stops, stand in the accepted version (or it in them)");
    Line(3, L"and are not glued to further digits (15.11.1.1 does not accept 15.11.1.10)");
    Line(2, L"refused: code 5 (the stop lists have run by then), with the text");
    Line(3, Quote(VersionRefusalMessage(d_.checkVersion)));
    if (d_.checkVersion == kTextDefault) {
      Warn(L"the version gate is on but CheckVersion is absent (read as \"NONE\"): every run is refused with code 5");
    } else if (accepted.empty()) {
      Warn(L"the version gate is on but CheckVersion " + Quote(d_.checkVersion) +
           L" names no version: every run is refused with code 5");
    } else if (matchable == 0) {
      Warn(L"the version gate is on but no version matches CheckVersion " + Quote(d_.checkVersion) +
           L": every run is refused with code 5");
    } else {
      for (const std::wstring& a : accepted) {
        InstalledVersion example{};
        if (!ExampleMatchingVersion(a, &example)) {
          Warn(L"CheckVersion " + Quote(d_.checkVersion) + L": the accepted version " + Quote(a) +
               L" can never match (\" or \" splits at every blank, \"o\" and \"r\"; numbers have no leading zeros)");
        }
      }
    }
  }

  void ExplainPayload() {
    const std::wstring top = d_.zipName;
    if (!plan_.archive.safe) {
      Line(1, L"payload: none is unpacked; ZipName " + Quote(top) + L" is unsafe, so the run ends with code 6");
      Warn(L"[Info] ZipName " + Quote(top) +
           L" must not be empty, \".\", \"..\" or hold \\ / : (the run ends with code 6 before unpacking)");
      return;
    }
    Line(1, L"payload, unpacked into " + plan_.archive.workFolder + L", deleted after the run:");
    if (!payload_.readable) {
      Line(2, L"no archive in the file; the run looks for " + LastComponent(plan_.archive.besideProgram) +
              L" beside the program, and ends with code 6 without it");
      return;
    }
    const PayloadSplit split_ = SplitPayload(payload_, top);
    Line(2, std::wstring(kWindowsFilesFolder) + L" -> the Windows folder: " + split_.windows.Text());
    if (split_.windows.present && image32_) {
      Line(3, L"the program is 32-bit: on 64-bit Windows, " + std::wstring(kWindowsFilesFolder) +
                  L"\\System32 lands in <Windows folder>\\SysWOW64");
    }
    Line(2, std::wstring(kProductFilesFolder) + L" -> the install folder: " + split_.install.Text());
    Line(2, std::wstring(kRunProgramsFolder) + L" -> programs of the run list: " + split_.programs.Text());
    if (split_.otherInside.present) {
      Line(2, L"elsewhere below " + top + L" (never used): " + split_.otherInside.Text());
    }
    if (split_.outside.present) {
      Line(2, L"outside " + top + L" (unpacked beside it and left behind): " + split_.outside.Text());
    }
    if (options_.files) ListFiles(top);
    ExplainDeltas(top);
    Line(2, CopyOrder(L" is copied first, then ") + L", over the files there; a file that cannot be copied");
    Line(3, L"(in use, say) ends the run with code 6 and leaves what was copied:");
    Line(3, Quote(UpdateFailureMessage(L"<program file name>")));
    if (!split_.windows.present && !split_.install.present && !split_.programs.present &&
        !split_.otherInside.present) {
      Warn(L"[Info] ZipName " + Quote(top) + L" does not match the archive's top folder (" + TopFolderList(payload_) +
           L"): the run unpacks nothing it uses");
    } else if (split_.outside.present) {
      Warn(L"the archive holds entries outside the top folder " + Quote(top) + L" (" + TopFolderList(payload_) +
           L"): they are unpacked into the Common Templates folder and left there");
    }
    if (!split_.windows.present && !split_.install.present) {
      Warn(L"the payload holds neither \"" + std::wstring(kProductFilesFolder) + L"\" nor \"" + kWindowsFilesFolder +
           L"\" below " + top + L": the run copies no file");
    }
  }

  // The files carried as deltas: each is made while the payload is unpacked,
  // from the installed file at its place, which must be the very base that
  // the delta names (else the run ends with code 6).
  void ExplainDeltas(const std::wstring& top) {
    const std::wstring product = top + L"\\" + kProductFilesFolder + L"\\";
    size_t count = 0;
    for (const PayloadEntry& e : payload_.entries) {
      if (e.method != kMethodDelta) continue;
      if (count++ == 0) Line(2, L"files carried as deltas against the installed ones (a base that differs ends the run with code 6):");
      const bool inProduct = e.landing.size() > product.size() && SameFileName(e.landing.substr(0, product.size()), product);
      const std::wstring below = inProduct ? e.landing.substr(product.size()) : e.landing;
      Line(3, below + L": " + std::to_wstring(e.storedSize) + L" bytes for a file of " +
                  std::to_wstring(e.deltaHeader.resultSize) + L" bytes (" + Percent(e.storedSize, e.size) + L")");
      Line(4, L"base: " + std::wstring(kInstallFolder) + L"\\" + below + L", " + std::to_wstring(e.deltaHeader.baseSize) +
                  L" bytes, SHA-256 " + Hex(e.deltaHeader.baseHash));
      Line(4, L"makes SHA-256 " + Hex(e.deltaHeader.resultHash));
      if (!inProduct) Warn(L"the delta entry " + Quote(e.landing) + L" lies outside " + product + L": the run ends with code 6");
    }
    if (count > 0 && d_.isCheckVer == 0) {
      Warn(L"the payload carries " + Plural(count, L"delta", L"deltas") +
           L" but the version gate is off: a run on any other version than their base ends with code 6");
    }
  }

  static std::wstring Hex(const Sha256Digest& digest) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    for (unsigned char c : digest) {
      text += kDigits[c >> 4];
      text += kDigits[c & 15];
    }
    return text;
  }

  static std::wstring Percent(uint64_t part, uint64_t whole) {
    if (whole == 0) return L"an empty file";
    const uint64_t tenths = part * 1000 / whole;
    return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" % of it";
  }

  // Every file of the payload with where it lands or what becomes of it.
  void ListFiles(const std::wstring& top) {
    Line(2, L"files (in archive order):");
    for (const PayloadEntry& e : payload_.entries) {
      if (e.folder) continue;
      const std::vector<std::wstring> parts = PathParts(e.landing);
      std::wstring rest;
      for (size_t i = 2; i < parts.size(); ++i) rest += (i > 2 ? L"\\" : L"") + parts[i];
      const PlannedCopy* copy = parts.size() > 2 ? CopyOf(parts[1]) : nullptr;
      std::wstring target;
      if (!SameFileName(parts[0], top)) {
        target = L"left in the Common Templates folder";
      } else if (copy != nullptr) {
        target = JoinPath(copy->into, rest);
        if (image32_ && copy->into == kWindowsFolder && parts.size() > 3 && SameFileName(parts[2], L"System32")) {
          target += L" (on 64-bit Windows: " + std::wstring(kWindowsFolder) + L"\\SysWOW64" + rest.substr(8) + L")";
        }
      } else if (parts.size() > 2 && SameFileName(parts[1], kRunProgramsFolder)) {
        target = L"not copied; " + StartedBy(e.landing);
      } else {
        target = L"not copied, never used";
      }
      Line(3, e.landing + L" -> " + target);
    }
  }

  // The copy of a payload folder (the name as the archive spells it), or null.
  const PlannedCopy* CopyOf(const std::wstring& folder) const {
    for (const PlannedCopy& copy : plan_.copies) {
      if (SameFileName(folder, copy.name)) return &copy;
    }
    return nullptr;
  }

  // Which section of the run list starts a program of PosRunExe.
  std::wstring StartedBy(const std::wstring& landing) const {
    for (const auto* phase : {&plan_.before, &plan_.after}) {
      for (const PlannedProgram& p : *phase) {
        std::wstring where;
        if (p.source == ProgramSource::kPatch && MapEntryPath(JoinPath(p.payloadFolder, p.run.filePos), &where) &&
            SameFileName(where, landing)) {
          return L"started by [PosRun" + std::to_wstring(p.entry) + L"]";
        }
      }
    }
    return L"no section of the run list starts it";
  }

  std::wstring ProgramOrigin(const PlannedProgram& p) {
    const RunEntry& e = p.run;
    const std::wstring label = L"[PosRun" + std::to_wstring(p.entry) + L"]";
    if (p.source == ProgramSource::kInstallFolder) {
      if (LeavesItsFolder(e.filePos)) {
        Warn(label + L" FilePos " + Quote(e.filePos) + L" leaves the install folder");
      }
      return L"from the install folder: " + p.path + L", else the first file of that name "
             L"below it; none: nothing starts";
    }
    const std::wstring& folder = p.payloadFolder;
    const std::wstring where = JoinPath(folder, e.filePos);
    if (LeavesItsFolder(e.filePos)) {
      Warn(label + L" FilePos " + Quote(e.filePos) + L" leaves its folder " + folder);
    }
    if (e.filePos.empty()) return L"from the patch: " + where + L", which names no program";
    std::wstring landing;
    const PayloadEntry* found =
        payload_.readable && MapEntryPath(where, &landing) ? FindLanding(payload_, landing) : nullptr;
    if (found == nullptr) {
      Warn(label + L" " + Quote(e.filePos) + L" comes from the patch, but the payload has no " + where +
           L": nothing starts");
      return L"from the patch: " + where + L", MISSING from the payload";
    }
    return L"from the patch: " + where + L" (" + Plural(found->size, L"byte", L"bytes") + L")";
  }

  void ExplainRunList() {
    const std::vector<RunEntry>& list = d_.runList;
    if (list.empty()) {
      Line(1, L"run list: empty; " + ListEnd());
      return;
    }
    Line(1, L"run list: " + std::wstring(list.size() == 1 ? L"PosRun0" : L"PosRun0 to PosRun" + std::to_wstring(list.size() - 1)) +
                L"; " + ListEnd());
    Line(2, L"each program starts hidden, without arguments, and is waited for, then " +
                std::to_wstring(plan_.pauseAfterProgramMs) + L" ms; exit codes are");
    Line(3, L"not examined, and a program that does not start does not stop the run");
    // Every entry runs before the copy, after it, or both: its plan is the
    // same in either phase.
    std::vector<const PlannedProgram*> planned(list.size(), nullptr);
    for (const auto* phase : {&plan_.after, &plan_.before}) {
      for (const PlannedProgram& p : *phase) planned[p.entry] = &p;
    }
    std::vector<std::wstring> origins(list.size());
    for (size_t n = 0; n < list.size(); ++n) {
      const RunEntry& e = list[n];
      KeyText(kKeyFileSource, L"", e.fileSource, static_cast<int>(n));  // warns of unreadable numbers
      KeyText(kKeyOrder, L"", e.order, static_cast<int>(n));
      if (e.filePos.empty()) Warn(L"[PosRun" + std::to_wstring(n) + L"] FilePos is empty: nothing starts");
      if (RunsBeforeTheCopy(e) && RunsAfterTheCopy(e)) {
        Warn(L"[PosRun" + std::to_wstring(n) + L"] Order " + std::to_wstring(e.order) + L": " + Quote(e.filePos) +
             L" runs twice, before and after the copy");
      }
      if (planned[n] != nullptr) origins[n] = ProgramOrigin(*planned[n]);
    }
    const struct {
      const wchar_t* heading;
      const std::vector<PlannedProgram>* programs;
      bool copyFollows;
    } phases[] = {{L"before the copy:", &plan_.before, true}, {L"after the copy:", &plan_.after, false}};
    for (const auto& phase : phases) {
      Line(2, phase.heading);
      for (const PlannedProgram& p : *phase.programs) {
        const RunEntry& e = p.run;
        const wchar_t* mark = !RunsAfterTheCopy(e) ? L"before" : !RunsBeforeTheCopy(e) ? L"after" : L"both";
        Line(3, L"PosRun" + std::to_wstring(p.entry) + L" " + Quote(e.filePos) + L" (" + mark + L", Order " +
                    std::to_wstring(e.order) + L") " + origins[p.entry]);
      }
      if (phase.programs->empty()) Line(3, L"none");
      if (phase.copyFollows) {
        Line(2, L"then " + CopyOrder(L" and ") + L" are copied");
      }
    }
  }

  // The payload folders in the order they are copied, joined by `between`.
  std::wstring CopyOrder(const wchar_t* between) const {
    std::wstring text;
    for (const PlannedCopy& copy : plan_.copies) text += (text.empty() ? L"" : between) + std::wstring(copy.name);
    return text;
  }

  // Why the run list ends where it does.
  std::wstring ListEnd() const {
    const std::wstring next = std::wstring(kRunSectionPrefix) + std::to_wstring(d_.runList.size());
    std::wstring written;
    if (!WrittenValue(file_, next, kDescriptionKeys[kKeyFilePos].name, &written)) {
      bool sectionThere = false;
      for (const std::wstring& s : SectionNames(file_)) sectionThere = sectionThere || SameFileName(s, next);
      return sectionThere ? L"it ends at [" + next + L"], which has no FilePos"
                          : L"it ends where there is no section [" + next + L"]";
    }
    return L"it ends at [" + next + L"], whose FilePos is \"NONE\"";
  }

  void ExplainUnreadText() {
    const size_t listed = d_.runList.size();
    for (const std::wstring& section : SectionNames(file_)) {
      const int number = RunSectionNumber(section);
      const std::wstring end = L"[" + std::wstring(kRunSectionPrefix) + std::to_wstring(listed) + L"]";
      if (number == -2) {
        Warn(L"[" + section + L"] is never read: the program reads sections PosRun0, PosRun1, ... without "
             L"leading zeros or signs");
        continue;
      }
      if (number >= 0 && static_cast<size_t>(number) > listed) {
        Warn(L"[" + section + L"] is never read: the run list stops before it; " + ListEnd());
        continue;
      }
      if (number >= 0 && static_cast<size_t>(number) == listed) {
        if (HasKeys(section)) Warn(end + L" has no FilePos: the run list ends there and its keys are never read");
        continue;
      }
      std::vector<DescriptionKeyId> keys;
      if (number >= 0) {
        keys = {kKeyFilePos, kKeyFileSource, kKeyOrder};
      } else if (SameFileName(section, L"Info")) {
        keys = {kKeyCaption, kKeyPath, kKeyRegKey, kKeyIsReg, kKeyFileName, kKeyIsCheckVer, kKeyCheckVersion, kKeyZipName};
        if (source_ == InstallSource::kOtherIni) keys.insert(keys.end(), {kKeyAppName, kKeyKeyName});
      } else if (SameFileName(section, L"temp") && source_ == InstallSource::kAskUser) {
        keys = {kKeyTempInstallPath};
      } else {
        Note(L"section [" + section + L"] is not read");
        continue;
      }
      for (const std::wstring& key : KeyNames(file_, section)) {
        bool read = false;
        for (DescriptionKeyId id : keys) read = read || SameFileName(key, kDescriptionKeys[id].name);
        if (read) continue;
        const bool readElsewhere = SameFileName(key, kDescriptionKeys[kKeyAppName].name) ||
                                   SameFileName(key, kDescriptionKeys[kKeyKeyName].name);
        Note(L"[" + section + L"] " + key + L" is not read" +
             (number < 0 && readElsewhere ? L" (only when Path names an INI file)" : L""));
      }
    }
  }

  // A section that ends the list by lacking FilePos but holds other keys
  // was probably meant as an entry.
  bool HasKeys(const std::wstring& section) const {
    std::wstring written;
    if (WrittenValue(file_, section, kDescriptionKeys[kKeyFilePos].name, &written)) return false;  // FilePos "NONE"
    return !KeyNames(file_, section).empty();
  }

  std::wstring file_;
  std::wstring program_;
  const PayloadView& payload_;
  const ExplainOptions& options_;
  bool image32_;
  Description d_;
  IniSource iniSource_;
  std::wstring tempInstallPath_;
  InstallSource source_ = InstallSource::kPlainPath;
  std::wstring knownFolder_;  // the install folder when Path names it
  RunPlan plan_;
  std::wstring out_;
  std::vector<std::wstring> warnings_;
  std::vector<std::wstring> notes_;
};

// Whether the program file is a 32-bit x86 image (it then writes below
// System32 through the file system redirector on 64-bit Windows).
bool IsI386Program(const std::wstring& program) {
  UniqueFile file(::CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  unsigned char head[4096] = {};
  DWORD n = 0;
  if (!file || !::ReadFile(file.get(), head, sizeof head, &n, nullptr) || n < 0x40) return false;
  const uint32_t pe = Get32(head + 0x3C);
  return pe <= n - 6 && Get32(head + pe) == 0x00004550 && Get16(head + pe + 4) == 0x014C;
}

}  // namespace

int ExplainContainer(const std::wstring& program, const ExplainOptions& options) {
  const PayloadView payload = ReadPayloadView(program);
  if (!payload.opened) {
    PrintError(L"cannot open " + program + L" (error " + std::to_wstring(payload.openError) + L")");
    return kExplainUnusable;
  }
  std::wstring text = L"explanation of " + program + L" (read from the file; nothing was run or changed)\n\n";
  size_t warningCount = 0;
  if (!payload.readable) {
    text += L"payload archive: none (" + payload.problem + L")\n";
    text += L"warning: payload: " + payload.problem + L"; a run ends with code 6 unless an archive of its ZipName "
            L"lies beside the program\n";
    ++warningCount;
  } else {
    text += L"payload archive: " + Plural(payload.entryCount, L"entry", L"entries") + L", " +
            TopFolderList(payload) + L"\n";
    const std::wstring methods = MethodList(payload);
    if (!methods.empty()) text += L"compression: " + methods + L"\n";
    if (!payload.stopReason.empty()) {
      const std::wstring what = payload.stopEntry.empty() ? std::wstring(L"the unpacking") : Quote(payload.stopEntry);
      text += L"warning: payload: " + what + L": " + payload.stopReason + L"; " +
              (payload.unpackingFails ? L"the unpacking fails and the run ends with code 6"
                                      : L"it and the " + std::to_wstring(payload.leftPacked - 1) +
                                            L" entries behind it stay packed") +
              L"\n";
      ++warningCount;
    }
  }

  warningCount += ExplainSignature(program, &text);

  const bool image32 = IsI386Program(program);
  VariantMessages notes, warnings;
  int present = 0;
  for (const DescriptionVariantName& v : kDescriptionVariants) {
    std::string bytes;
    text += L"\ndescription (" + std::wstring(v.label) + L"), ";
    text += v.language == kLanguage1028 ? L"used where Windows' user-interface language is 1028 (Chinese, Taiwan):\n"
                                        : L"used where Windows' user-interface language is not 1028:\n";
    if (!ReadDescriptionVariant(program, v.language, &bytes)) {
      text += L"  none in this file\n";
      continue;
    }
    ++present;
    // Without [Info] every key reads its default: nothing else said of it
    // would help.
    const std::vector<std::string> sections = StoredSectionNames(bytes);
    if (!HasInfoSection(sections)) {
      text += L"  no [Info] section: every key reads its default\n";
      warnings.Add(v.label, FromUtf8(NoInfoSectionText(sections)));
      continue;
    }
    if (IsSampleDescription(bytes)) {
      text += L"  the built-in sample description of Tessara.exe, which looks for another product\n";
      (options.strict ? warnings : notes)
          .Add(v.label, L"this is still the built-in sample description, which looks for another product: give "
                        L"--description-" + std::wstring(v.label) + L" when packing");
    }
    if (StoredFormOf(bytes) == StoredForm::kAnsi) {
      warnings.Add(v.label, L"holds text other than ASCII without a UTF-16 byte-order mark: a run reads it in the "
                            L"ANSI code page of its machine (here " + std::to_wstring(::GetACP()) +
                            L"), so machines of other code pages read other text; pack it again with this tool");
    }
    const DescriptionFile file(bytes);
    if (!file.ok()) {
      PrintOut(text);
      PrintError(L"cannot write a temporary copy of the description to read it");
      return kExplainReadFailure;
    }
    VariantExplanation explanation(file.path(), program, payload, options, image32);
    text += explanation.Explain();
    for (const std::wstring& n : explanation.notes()) notes.Add(v.label, n);
    for (const std::wstring& w : explanation.warnings()) warnings.Add(v.label, w);
  }
  if (present == 0) {
    PrintOut(text);
    PrintError(program + L" has no description resource INI/129: it is not a patch program");
    return kExplainUnusable;
  }
  for (const std::wstring& line : notes.Lines(L"note: ", L": ")) text += line + L"\n";
  for (const std::wstring& line : warnings.Lines(L"warning: ", L": ")) text += line + L"\n";
  warningCount += warnings.size();
  text += L"\n" + (warningCount == 0 ? std::wstring(L"no warnings") : Plural(warningCount, L"warning", L"warnings")) +
          L"\n";
  PrintOut(text);
  if (options.strict && warningCount > 0) {
    PrintError(L"--strict: " + Plural(warningCount, L"warning", L"warnings") + L", exit status " +
               std::to_wstring(kExplainStrictWarnings));
    return kExplainStrictWarnings;
  }
  return 0;
}

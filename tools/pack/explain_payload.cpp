#include "tools/pack/explain_payload.h"

#include "common/text.h"
#include "container/zip_entry_path.h"
#include "system/staged_journal.h"
#include "tools/pack/base_checks.h"
#include "tools/pack/explain_run.h"
#include "tools/pack/methods.h"
#include "update/description_keys.h"
#include "update/payload_folders.h"
#include "update/outcome.h"

namespace {

// On 64-bit Windows a 32-bit program that writes below the Windows folder's
// System32 writes below SysWOW64 instead.
const wchar_t kSystemFolder[] = L"System32";
const wchar_t kRedirectedSystemFolder[] = L"SysWOW64";

// The entries that land in one part of the payload.
struct Share {
  size_t files = 0;
  uint64_t bytes = 0;
  uint64_t staged = 0;   // the space its files take while staged
  bool present = false;  // the folder exists after the unpacking
  void Add(const PayloadEntry& e) {
    present = true;
    if (!e.folder) {
      ++files;
      bytes += e.size;
      staged += StagedFileSpace(e.size);
    }
  }
  std::wstring Text() const {
    if (!present) return L"none";
    return Plural(files, L"file", L"files") + L", " + Plural(bytes, L"byte", L"bytes");
  }
};

// The payload as one description sees it: what each copy of the plan takes
// (in the plan's order), the run list's programs, what lies elsewhere below
// the top folder, and what lies outside it.
struct PayloadSplit {
  std::vector<Share> copies;
  Share programs, otherInside, outside;

  bool AnyCopied() const {
    for (const Share& s : copies) {
      if (s.present) return true;
    }
    return false;
  }
};

// The copy of the plan that takes a payload folder (the name as the archive
// spells it), or null.
const PlannedCopy* CopyOf(const Variant& v, const std::wstring& folder) {
  for (const PlannedCopy& copy : v.plan.copies) {
    if (v.facts.same(folder, copy.name)) return &copy;
  }
  return nullptr;
}

PayloadSplit SplitPayload(const Variant& v) {
  PayloadSplit split;
  split.copies.resize(v.plan.copies.size());
  for (const PayloadEntry& e : v.facts.payload->entries) {
    const std::vector<std::wstring> parts = PathParts(e.landing);
    if (e.landing.empty() || !v.facts.same(parts[0], v.d.zipName)) {
      split.outside.Add(e);
    } else if (parts.size() < 2) {
      continue;  // the top folder itself
    } else if (const PlannedCopy* copy = CopyOf(v, parts[1]); copy != nullptr) {
      split.copies[static_cast<size_t>(copy - v.plan.copies.data())].Add(e);
    } else if (v.facts.same(parts[1], kRunProgramsFolder)) {
      split.programs.Add(e);
    } else {
      split.otherInside.Add(e);
    }
  }
  return split;
}

// Where a copy puts its files, as an author knows the place.
std::wstring Destination(const Variant& v, const PlannedCopy& copy) {
  if (copy.into == v.places.windowsFolder) return L"the Windows folder";
  if (copy.into == v.places.location.installPath) return L"the install folder";
  return copy.into;
}

// Whether the files that a copy puts below `into` go through the 32-bit
// redirection of the Windows folder.
bool Redirected(const Variant& v, const PlannedCopy& copy) {
  return v.facts.image32 && copy.into == v.places.windowsFolder;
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
std::wstring TopFolderList(const PayloadView& payload, SameNameRule same) {
  std::vector<std::wstring> tops;
  for (const PayloadEntry& e : payload.entries) {
    const std::wstring top = PathParts(e.landing)[0];
    bool known = false;
    for (const std::wstring& t : tops) known = known || same(t, top);
    if (!known) tops.push_back(top);
  }
  if (tops.empty()) return L"no entry to unpack";
  std::wstring text = L"top folder" + std::wstring(tops.size() == 1 ? L" " : L"s ");
  for (size_t i = 0; i < tops.size(); ++i) text += (i > 0 ? L", " : L"") + Quote(tops[i]);
  return text;
}


std::wstring Percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return L"an empty file";
  const uint64_t tenths = part * 1000 / whole;
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" % of it";
}

// Which section of the run list starts a program of the payload.
std::wstring StartedBy(const Variant& v, const std::wstring& landing) {
  for (const auto* phase : {&v.plan.before, &v.plan.after}) {
    for (const PlannedProgram& p : *phase) {
      std::wstring where;
      if (p.source == ProgramSource::kPatch && MapEntryPath(JoinPath(p.payloadFolder, p.run.filePos), &where) &&
          v.facts.same(where, landing)) {
        return L"started by [" + RunSectionName(p.entry) + L"]";
      }
    }
  }
  return L"no section of the run list starts it";
}

// The components of `parts` from `first` on, joined by backslashes.
std::wstring Joined(const std::vector<std::wstring>& parts, size_t first) {
  std::wstring text;
  for (size_t i = first; i < parts.size(); ++i) text += (i > first ? L"\\" : L"") + parts[i];
  return text;
}

// Every file of the payload with where it lands or what becomes of it.
void ListFiles(const Variant& v, Explanation& out) {
  out.Line(2, L"files (in archive order):");
  for (const PayloadEntry& e : v.facts.payload->entries) {
    if (e.folder) continue;
    const std::vector<std::wstring> parts = PathParts(e.landing);
    const std::wstring rest = Joined(parts, 2);
    const PlannedCopy* copy = parts.size() > 2 ? CopyOf(v, parts[1]) : nullptr;
    std::wstring target;
    if (!v.facts.same(parts[0], v.d.zipName)) {
      target = L"left in the Common Templates folder";
    } else if (copy != nullptr) {
      target = JoinPath(copy->into, rest);
      if (Redirected(v, *copy) && parts.size() > 3 && v.facts.same(parts[2], kSystemFolder)) {
        target += L" (on 64-bit Windows: " + JoinPath(JoinPath(copy->into, kRedirectedSystemFolder), Joined(parts, 3)) +
                  L")";
      }
    } else if (parts.size() > 2 && v.facts.same(parts[1], kRunProgramsFolder)) {
      target = L"not copied; " + StartedBy(v, e.landing);
    } else {
      target = L"not copied, never used";
    }
    out.Line(3, e.landing + L" -> " + target);
  }
}

// The files carried as deltas: each is made while the payload is unpacked,
// from the installed file at its place (the plan's rule), which must be the
// very base that the delta names (else the run ends with code 6).
void ExplainDeltas(const Variant& v, Explanation& out) {
  const ArchiveStep& a = v.plan.archive;
  size_t count = 0;
  std::vector<std::wstring> names;
  std::vector<DeltaHeader> headers;
  for (const PayloadEntry& e : v.facts.payload->entries) {
    if (!IsDeltaMethod(e.method)) continue;
    if (count++ == 0) {
      out.Line(2, L"files carried as deltas against the installed ones (a base that differs ends the run with code 6):");
    }
    const std::wstring place = DeltaPlace(a, JoinPath(a.unpackInto, e.landing), v.facts.same);
    const DeltaHeader& h = e.deltaHeader;
    // A set names one base per released version; the run applies the one
    // that the installed file is.
    const std::vector<DeltaHeader> members = e.setHeaders.empty() ? std::vector<DeltaHeader>{h} : e.setHeaders;
    for (const DeltaHeader& m : members) {
      names.push_back(place.empty() ? e.landing : place);
      headers.push_back(m);
    }
    out.Line(3, (place.empty() ? e.landing : place) + L": " + std::to_wstring(e.storedSize) + L" bytes for a file of " +
                    std::to_wstring(h.resultSize) + L" bytes (" + Percent(e.storedSize, e.size) + L")" +
                    (e.setHeaders.empty() ? L"" : L", one delta for each of " +
                                                      Plural(members.size(), L"base", L"bases")));
    for (const DeltaHeader& m : members) {
      out.Line(4, L"base: " + DeltaBasePath(a, place.empty() ? e.landing : place) + L", " +
                      std::to_wstring(m.baseSize) + L" bytes, SHA-256 " + DigestText(m.baseHash));
    }
    out.Line(4, L"makes SHA-256 " + DigestText(h.resultHash));
    if (place.empty()) {
      out.Warn(L"the delta entry " + Quote(e.landing) + L" lies outside " + JoinPath(v.d.zipName, kProductFilesFolder) +
               L"\\: the run ends with code 6");
    }
  }
  if (count > 0 && v.d.isCheckVer == 0) {
    out.Warn(L"the payload carries " + Plural(count, L"delta", L"deltas") +
             L" but the version gate is off: a run on any other version than their base ends with code 6");
  }
  for (const std::wstring& w : JudgePackedDeltas(names, headers)) out.Warn(w);
}

}  // namespace

std::vector<std::wstring> PathParts(const std::wstring& landing) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = landing.find(L'\\', start);
    parts.push_back(landing.substr(start, end == std::wstring::npos ? end : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return parts;
}

size_t ExplainArchive(const PayloadView& payload, SameNameRule same, std::wstring* text) {
  if (!payload.readable) {
    *text += L"payload archive: none (" + payload.problem + L")\n";
    *text += L"warning: payload: " + payload.problem + L"; a run ends with code 6 unless an archive of its ZipName "
             L"lies beside the program\n";
    return 1;
  }
  *text += L"payload archive: " + Plural(payload.entryCount, L"entry", L"entries") + L", " +
           TopFolderList(payload, same) + L"\n";
  const std::wstring methods = MethodList(payload);
  if (!methods.empty()) *text += L"compression: " + methods + L"\n";
  if (payload.stopReason.empty()) return 0;
  const std::wstring what = payload.stopEntry.empty() ? std::wstring(L"the unpacking") : Quote(payload.stopEntry);
  const uint64_t behind = payload.leftPacked > 0 ? payload.leftPacked - 1 : 0;
  const std::wstring left = behind == 0 ? L"it stays packed"
                                        : L"it and the " + Plural(behind, L"entry", L"entries") + L" behind it stay packed";
  *text += L"warning: payload: " + what + L": " + payload.stopReason + L"; " +
           (payload.unpackingFails ? L"the unpacking fails and the run ends with code 6" : left) + L"\n";
  return 1;
}

void ExplainPayload(const Variant& v, Explanation& out) {
  const std::wstring& top = v.d.zipName;
  const ArchiveStep& a = v.plan.archive;
  if (!a.safe) {
    out.Line(1, L"payload: none is unpacked; ZipName " + Quote(top) + L" is unsafe, so the run ends with code 6");
    out.Warn(L"[Info] ZipName " + Quote(top) +
             L" must not be empty, \".\", \"..\" or hold \\ / : (the run ends with code 6 before unpacking)");
    return;
  }
  out.Line(1, L"payload, unpacked into " + a.workFolder + L", deleted after the run:");
  const PayloadView& payload = *v.facts.payload;
  if (!payload.readable) {
    out.Line(2, L"no archive in the file; the run looks for " + LastComponent(a.besideProgram) +
                    L" beside the program, and ends with code 6 without it");
    return;
  }
  const PayloadSplit split = SplitPayload(v);
  for (size_t i = 0; i < v.plan.copies.size(); ++i) {
    const PlannedCopy& copy = v.plan.copies[i];
    out.Line(2, std::wstring(copy.name) + L" -> " + Destination(v, copy) + L": " + split.copies[i].Text());
    if (split.copies[i].present && Redirected(v, copy)) {
      out.Line(3, L"the program is 32-bit: on 64-bit Windows, " + JoinPath(copy.name, kSystemFolder) + L" lands in " +
                      JoinPath(copy.into, kRedirectedSystemFolder));
    }
  }
  out.Line(2, std::wstring(kRunProgramsFolder) + L" -> programs of the run list: " + split.programs.Text());
  if (split.otherInside.present) {
    out.Line(2, L"elsewhere below " + top + L" (never used): " + split.otherInside.Text());
  }
  if (split.outside.present) {
    out.Line(2, L"outside " + top + L" (unpacked beside it and left behind): " + split.outside.Text());
  }
  if (v.facts.listFiles) ListFiles(v, out);
  ExplainDeltas(v, out);
  out.Line(2, CopyOrder(v, L" is staged first, then ") + L": each file is written beside its target under a");
  out.Line(3, L"temporary name, then all are committed together by renames over the files there");
  for (size_t i = 0; i < v.plan.copies.size(); ++i) {
    if (!split.copies[i].present) continue;
    out.Line(3, L"space the staging needs on the drive of " + Destination(v, v.plan.copies[i]) +
                    L", beside the old files: " + Plural(split.copies[i].staged, L"byte", L"bytes"));
  }
  out.Line(2, L"a file that cannot be staged or replaced (in use, say) ends the run with code 6 and changes");
  out.Line(3, L"nothing; a run killed during the copy is put right by the next one, before its version gate:");
  out.Line(3, Quote(UpdateFailureMessage(L"<program file name>")));
  if (!split.AnyCopied() && !split.programs.present && !split.otherInside.present) {
    out.Warn(L"[Info] ZipName " + Quote(top) + L" does not match the archive's top folder (" +
             TopFolderList(payload, v.facts.same) + L"): the run unpacks nothing it uses");
  } else if (split.outside.present) {
    out.Warn(L"the archive holds entries outside the top folder " + Quote(top) + L" (" +
             TopFolderList(payload, v.facts.same) + L"): they are unpacked into the Common Templates folder and left there");
  }
  if (!split.AnyCopied()) {
    out.Warn(L"the payload holds neither \"" + std::wstring(kProductFilesFolder) + L"\" nor \"" + kWindowsFilesFolder +
             L"\" below " + top + L": the run copies no file");
  }
}

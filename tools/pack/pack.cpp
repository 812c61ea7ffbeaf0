#include "tools/pack/pack.h"

#include <windows.h>

#include "common/same_path.h"
#include "common/unique_handle.h"
#include "container/entry_stamp.h"
#include "container/payload_trailer.h"
#include "tools/pack/archive_file.h"
#include "tools/pack/base_checks.h"
#include "tools/pack/console.h"
#include "tools/pack/description_text.h"
#include "tools/pack/descriptions.h"
#include "tools/pack/file_bytes.h"
#include "tools/pack/payload_deltas.h"
#include "tools/pack/pack_report.h"
#include "tools/pack/payload_tree.h"
#include "tools/pack/sample_descriptions.h"
#include "tools/pack/source_file.h"
#include "tools/pack/stand_ins.h"
#include "tools/pack/stub_methods.h"
#include "tools/pack/stub_signature.h"
#include "tools/pack/variant_messages.h"
#include "tools/pack/zip_writer.h"
#include "update/payload_folders.h"
#include "update/run_plan.h"
#include "update/version_gate.h"
#include "update/zip_name_rules.h"

namespace {

constexpr int kBadInput = 1;
constexpr int kIoFailure = 2;
// The program reads its trailer offset as a signed 32-bit number; the
// archive behind it may be of any size.
constexpr uint64_t kMaxArchiveOffset = 0x7FFFFFFF;
constexpr uint32_t kSigningAlignment = 8;

const wchar_t* const kKnownFolders[] = {kWindowsFilesFolder, kProductFilesFolder, kRunProgramsFolder};

// What the payload became.
struct PackTally {
  size_t entries = 0;
  size_t deltas = 0;
  std::vector<std::wstring> leftOut;  // unchanged files, not carried
};

// Deletes a half-made output file unless the run completed.
class OutputGuard {
 public:
  explicit OutputGuard(const std::wstring& path) : path_(path) {}
  ~OutputGuard() {
    if (!keep_) ::DeleteFileW(path_.c_str());
  }
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;
  void Keep() { keep_ = true; }

 private:
  std::wstring path_;
  bool keep_ = false;
};

bool IsFile(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int Fail(int code, const std::wstring& message) {
  PrintError(message);
  return code;
}

std::wstring JoinNames(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (const std::wstring& n : names) list += (list.empty() ? L"" : L", ") + n;
  return list;
}

void PrintAll(const std::vector<std::wstring>& lines) {
  for (const std::wstring& line : lines) PrintError(line);
}

// An author's description file made ready to store: 0, or the exit code
// with what was wrong said.
int ReadGivenDescription(const std::wstring& file, const wchar_t* label, std::string* stored, VariantMessages* notes) {
  std::string written;
  if (!ReadWholeFile(file, &written)) return Fail(kBadInput, L"description file not found: " + file);
  if (written.empty()) return Fail(kBadInput, L"description file " + file + L" is empty");
  const PreparedDescription prepared = PrepareDescription(written);
  if (!prepared.ok) {
    return Fail(kBadInput, L"description file " + file + L" is neither UTF-8 nor UTF-16 with a byte-order mark: " +
                               FromUtf8(prepared.problem));
  }
  const StoredDescription read = ReadStoredDescription(prepared.stored);
  if (!read.read) return Fail(kIoFailure, L"cannot write a temporary copy of " + file + L" to read it");
  if (!HasInfoSection(read.sections, SameFileName)) {
    return Fail(kBadInput, L"description file " + file + L" " + NoInfoSectionText(read.sections));
  }
  for (const std::string& change : prepared.changes) notes->Add(label, L"from " + file + L": " + FromUtf8(change));
  *stored = prepared.stored;
  return 0;
}

// A description variant of the output, as the program reads it.
struct ReadVariant {
  const wchar_t* label;
  Description description;
};

// The run deletes the folder that the description's ZipName names inside the
// Common Templates folder, and looks for the payload under that name. A
// variant the author did not give is still the built program's sample,
// which describes another product.
// `*read` receives each variant present, as the program reads it.
int CheckDescriptions(const std::wstring& program, const std::wstring& zipName, std::vector<ReadVariant>* read) {
  int present = 0;
  VariantMessages problems, warnings;
  for (const DescriptionVariantName& v : kDescriptionVariants) {
    std::string bytes;
    if (!ReadDescriptionVariant(program, v.language, &bytes)) continue;
    ++present;
    const bool sample = IsSampleDescription(bytes);
    const std::wstring option = L"--description-" + std::wstring(v.label);
    const StoredDescription stored = ReadStoredDescription(bytes);
    if (!stored.read) return Fail(kIoFailure, L"cannot write a temporary copy of a description to read it");
    read->push_back({v.label, stored.description});
    const std::wstring& name = stored.zipName;
    if (!HasInfoSection(stored.sections, SameFileName)) {
      problems.Add(v.label, NoInfoSectionText(stored.sections));
    } else if (!IsSafeZipName(name)) {
      problems.Add(v.label, L"has ZipName \"" + name + L"\": it must not be empty, \".\", \"..\" or hold \\ / :");
    } else if (name != zipName && sample) {
      problems.Add(v.label, L"is still the built-in sample description (give it with " + option +
                                L"): its ZipName \"" + name + L"\" is not the archive's top folder \"" + zipName + L"\"");
    } else if (name != zipName) {
      problems.Add(v.label, L"names ZipName \"" + name + L"\" but the archive's top folder is \"" + zipName + L"\"");
    } else if (sample) {
      warnings.Add(v.label, L"is still the built-in sample description, which looks for another product: give " +
                                option + L" (the same file for both variants unless the texts must differ)");
    }
  }
  if (present == 0) return Fail(kBadInput, L"the program has no description resource " + DescriptionResourceName());
  PrintAll(problems.Lines(L"", L" "));
  if (!problems.empty()) return kBadInput;
  PrintAll(warnings.Lines(L"warning: ", L" "));
  return 0;
}

// Where a run of this patch unpacks its delta entries and takes their
// bases: the run's own plan, with a --base folder as the install folder.
ArchiveStep DeltaStep(const PackOptions& o, const std::wstring& base) {
  Description d;
  d.zipName = o.zipName;
  RunPlaces places;
  places.templates = kTemplatesFolderStandIn;
  places.location.installPath = base;
  return MakeRunPlan(d, places).archive;
}

// Where a file's base lies: the file below a --base folder at the place
// where the run makes it from its base. Only the product's files have one
// (empty for the others); "For Windows" files and the programs that a run
// starts stay whole, as their bases on the user's machine are unknown.
std::wstring BasePlaceOf(const PayloadItem& item, const ArchiveStep& deltas) {
  std::wstring unpacked = item.name;
  for (wchar_t& c : unpacked) {
    if (c == L'/') c = L'\\';
  }
  const std::wstring place = DeltaPlace(deltas, JoinPath(deltas.unpackInto, unpacked), SameFileName);
  return place.empty() ? std::wstring() : DeltaBasePath(deltas, place);
}

// One payload item against every --base folder.
struct ItemBases {
  bool product = false;            // below "QX-Folder": it may have bases
  std::wstring name;               // "QX-Folder\a.dll", as messages name it
  std::vector<std::wstring> paths; // its counterpart in each --base folder; empty where none
  bool inEvery = false;            // every folder has a counterpart
  bool unchanged = false;          // and each equals the file
};

// Each payload item against the base folders, and each folder judged as a
// whole (base_checks.h) before anything of the archive is written: 0, or
// the exit code with why said. `*survey` holds one record per item.
int SurveyBases(const std::vector<PayloadItem>& items, const PackOptions& o, const std::vector<ReadVariant>& variants,
                std::vector<ItemBases>* survey) {
  survey->assign(items.size(), ItemBases());
  std::vector<std::vector<BaseSurveyFile>> perBase(o.bases.size());
  for (size_t b = 0; b < o.bases.size(); ++b) {
    const ArchiveStep step = DeltaStep(o, o.bases[b]);
    for (size_t i = 0; i < items.size(); ++i) {
      const PayloadItem& item = items[i];
      if (item.folder) continue;
      const std::wstring base = BasePlaceOf(item, step);
      if (base.empty()) continue;
      ItemBases& bases = (*survey)[i];
      BaseSurveyFile f;
      f.name = item.name.substr(o.zipName.size() + 1);
      for (wchar_t& c : f.name) {
        if (c == L'/') c = L'\\';
      }
      f.hasBase = IsFile(base);
      if (f.hasBase && !SameFileBytes(item.path, base, &f.unchanged)) {
        return Fail(kIoFailure, L"cannot read " + item.path + L" and its base " + base);
      }
      if (!bases.product) {
        bases.product = bases.inEvery = bases.unchanged = true;
        bases.name = f.name;
      }
      bases.paths.push_back(f.hasBase ? base : std::wstring());
      bases.inEvery = bases.inEvery && f.hasBase;
      bases.unchanged = bases.unchanged && f.unchanged;
      perBase[b].push_back(f);
    }
  }
  for (size_t b = 0; b < o.bases.size(); ++b) {
    const BaseVerdict folder = JudgeBaseFolder(o.bases[b], perBase[b]);
    if (!folder.refusal.empty()) return Fail(kBadInput, folder.refusal);
    VariantMessages refusals, warnings;
    for (const ReadVariant& v : variants) {
      const std::wstring program = JoinPath(o.bases[b], v.description.fileName);
      const bool found = IsFile(program);
      const BaseVerdict gate =
          JudgeBaseProgram(o.bases[b], v.description, found, found ? GetFileVersionText(program) : std::wstring());
      if (!gate.refusal.empty()) refusals.Add(v.label, gate.refusal);
      for (const std::wstring& w : gate.warnings) warnings.Add(v.label, w);
    }
    PrintAll(refusals.Lines(L"", L": "));
    if (!refusals.empty()) return kBadInput;
    for (const std::wstring& w : folder.warnings) PrintError(L"warning: " + w);
    PrintAll(warnings.Lines(L"warning: ", L": "));
  }
  return 0;
}

uint64_t FileSizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return 0;
  return (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

// The deltas of a product file against each distinct content among its
// bases (a file that two released versions share needs one delta): one
// delta, or a delta set of one per content. `*choice` as ChooseDelta says,
// with the set's data when `*method` is the set's.
std::wstring ChooseDeltas(const PayloadItem& item, const ItemBases& bases, const Compression& compression,
                          DeltaChoice* choice, uint16_t* method) {
  std::vector<std::wstring> distinct;
  for (const std::wstring& path : bases.paths) {
    bool seen = false;
    for (const std::wstring& other : distinct) {
      bool same = false;
      if (!SameFileBytes(path, other, &same)) return L"cannot read " + path + L" and " + other;
      seen = seen || same;
    }
    if (!seen) distinct.push_back(path);
  }
  *method = distinct.size() > 1 ? kMethodDeltaSet : kMethodDelta;
  if (distinct.size() == 1) return ChooseDelta(item.path, distinct[0], compression, choice);
  std::string set;
  for (size_t k = 0; k < distinct.size(); ++k) {
    DeltaChoice one;
    const std::wstring problem = ChooseDelta(item.path, distinct[k], compression, &one, true);
    if (!problem.empty()) return problem;
    if (!one.note.empty()) {  // it or a base is too large for a delta: whole
      *choice = one;
      return {};
    }
    set += one.delta;
    if (k == 0) *choice = one;
  }
  choice->delta = std::move(set);
  choice->deltaSize = choice->delta.size();
  return WeighWhole(item.path, compression, choice);
}

// Why a file that was not made a delta went whole, when --base was given.
std::wstring WhyWhole(const ItemBases& bases, const DeltaChoice& choice, const PackOptions& o) {
  if (!bases.product) {
    return L"not below \"" + std::wstring(kProductFilesFolder) + L"\": its base on users' machines is unknown";
  }
  if (bases.unchanged) return L"unchanged, carried whole (--keep-unchanged)";
  if (!bases.inEvery) {
    for (size_t b = 0; b < bases.paths.size(); ++b) {
      if (bases.paths[b].empty()) return L"no counterpart in --base " + o.bases[b];
    }
  }
  if (o.wholeFallback) return L"changed, carried whole (--whole-fallback)";
  if (!choice.note.empty()) return choice.note;
  return L"its delta (" + GroupedNumber(choice.deltaSize) + L" bytes) is no smaller than the file compressed";
}

// Every item of the payload as an entry of the archive: a folder, a file
// compressed as the patch's files are, or a file carried as a delta (or a
// delta set) against its bases; a file equal to every base is left out
// unless --keep-unchanged carries it whole. Each file's progress goes to
// standard error as it is begun, and its row to `*rows`. 0, or the exit
// code with what went wrong said.
int WritePayload(const std::vector<PayloadItem>& items, const std::vector<ItemBases>& survey, const PackOptions& o,
                 const Compression& compression, ZipWriter& writer, PackTally* tally, std::vector<PackRow>* rows) {
  std::vector<uint64_t> sizes(items.size(), 0);
  uint64_t total = 0, done = 0;
  size_t files = 0, begun = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].folder) continue;
    sizes[i] = FileSizeOf(items[i].path);
    total += sizes[i];
    ++files;
  }
  const ItemBases none;
  for (size_t i = 0; i < items.size(); ++i) {
    const PayloadItem& item = items[i];
    const std::string name = ToUtf8(item.name);
    if (item.folder) {
      const std::wstring problem = writer.AddFolder(name, StampOf(item.modified, item.attributes));
      if (!problem.empty()) return Fail(kIoFailure, problem);
      ++tally->entries;
      continue;
    }
    PrintError(ProgressLine(++begun, files, item.name, sizes[i], done, total));
    done += sizes[i];
    const ItemBases& bases = i < survey.size() ? survey[i] : none;
    if (bases.unchanged && !o.keepUnchanged) {
      tally->leftOut.push_back(bases.name);
      rows->push_back({item.name, PackedAs::kLeftOut, sizes[i], 0,
                       o.bases.size() == 1 ? L"equal to its counterpart in --base" : L"equal to its counterpart in "
                                                                                      L"each --base"});
      continue;
    }
    ++tally->entries;
    // A file that some version lacks has no base there: whole. So is a
    // changed one under --whole-fallback.
    const bool deltas = bases.inEvery && !bases.unchanged && !o.wholeFallback;
    DeltaChoice choice;
    uint16_t method = kMethodDelta;
    std::wstring problem = deltas ? ChooseDeltas(item, bases, compression, &choice, &method) : std::wstring();
    if (!problem.empty()) return Fail(kIoFailure, problem);
    if (!choice.note.empty()) PrintError(L"note: " + item.name + L": " + choice.note);
    if (choice.useDelta) {
      ++tally->deltas;
      EntryStamp stamp;
      if (!ReadStamp(item.path, &stamp)) return Fail(kIoFailure, L"cannot read " + item.path);
      problem = writer.AddDelta(name, stamp, choice.crc, choice.size, choice.delta, method);
      rows->push_back({item.name, PackedAs::kDelta, choice.size, choice.delta.size(),
                       DeltaWhy(method == kMethodDeltaSet, choice.compressedSize, choice.compressedPartly)});
    } else {
      SourceFile file(item.path);
      problem = file.Open();
      if (problem.empty()) problem = writer.AddFile(name, file.Stamp(), file);
      if (problem.empty()) {
        const ZipEntry& e = writer.LastEntry();
        const bool stored = e.method == kMethodStored;
        std::wstring why = stored ? L"compression makes it no smaller" : std::wstring();
        if (!o.bases.empty()) {
          const std::wstring whole = WhyWhole(bases, choice, o);
          why = why.empty() ? whole : why + L"; " + whole;
        }
        rows->push_back({item.name, stored ? PackedAs::kStored : PackedAs::kWhole, e.size, e.compressedSize, why});
      }
    }
    if (!problem.empty()) return Fail(kIoFailure, problem);
  }
  return 0;
}

}  // namespace

int PackContainer(const PackOptions& o) {
  if (!IsSafeZipName(o.zipName)) {
    return Fail(kBadInput, L"--zip-name \"" + o.zipName + L"\" must not be empty, \".\", \"..\" or hold \\ / :");
  }
  if (!IsFile(o.stub)) return Fail(kBadInput, L"stub program not found: " + o.stub);
  if (!IsFolder(o.payload)) return Fail(kBadInput, L"payload folder not found: " + o.payload);
  for (const std::wstring& base : o.bases) {
    if (!IsFolder(base)) return Fail(kBadInput, L"base folder not found: " + base);
  }
  const MethodDecision method = ChooseCompression(o.compression, ReadStubMethods(o.stub));
  if (!method.note.empty()) PrintError(L"note: " + method.note);
  if (!method.problem.empty()) return Fail(kBadInput, method.problem);
  std::string neutral, variant1028;
  VariantMessages notes;
  if (!o.descriptionNeutral.empty()) {
    if (const int failed = ReadGivenDescription(o.descriptionNeutral, L"neutral", &neutral, &notes)) return failed;
  }
  if (!o.description1028.empty()) {
    if (const int failed = ReadGivenDescription(o.description1028, L"1028", &variant1028, &notes)) return failed;
  }
  PrintAll(notes.Lines(L"note: ", L" "));

  const std::vector<PayloadItem> items = CollectPayload(o.payload, o.zipName);
  for (const PayloadItem& item : items) {
    const std::wstring problem = CheckEntryName(item.name, o.zipName);
    if (!problem.empty()) return Fail(kBadInput, problem);
  }
  bool known = false;
  for (const wchar_t* name : kKnownFolders) known = known || IsFolder(o.payload + L'\\' + name);
  if (!known) PrintError(L"note: the payload folder holds none of \"For Windows\", \"QX-Folder\", \"PosRunExe\"");

  if (!::CopyFileW(o.stub.c_str(), o.out.c_str(), FALSE)) {
    return Fail(kIoFailure, L"cannot write " + o.out + L" (error " + std::to_wstring(::GetLastError()) + L")");
  }
  OutputGuard guard(o.out);
  // Signing happens after packing; a signature the stub brings along would
  // only stand in the way (and no longer matches once anything changes).
  bool dropped = false;
  const std::wstring signatureProblem = DropSignature(o.out, &dropped);
  if (!signatureProblem.empty()) return Fail(kIoFailure, signatureProblem);
  if (dropped) {
    PrintError(L"note: the stub carries a code signature; packed without it (sign the patch program after packing)");
  }
  // A resource update rewrites the whole program file: it comes before the
  // archive is appended, or the archive would be lost.
  if (!neutral.empty() || !variant1028.empty()) {
    const std::wstring problem = ReplaceDescriptions(o.out, neutral, variant1028);
    if (!problem.empty()) return Fail(kIoFailure, problem);
  }
  std::vector<ReadVariant> variants;
  if (const int failed = CheckDescriptions(o.out, o.zipName, &variants)) return failed;
  std::vector<ItemBases> survey;
  if (!o.bases.empty()) {
    if (const int failed = SurveyBases(items, o, variants, &survey)) return failed;
  }

  UniqueFile out(::CreateFileW(o.out.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return Fail(kIoFailure, L"cannot open " + o.out);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(out.get(), &size)) return Fail(kIoFailure, L"cannot read the size of " + o.out);
  const uint64_t offset = static_cast<uint64_t>(size.QuadPart);
  if (offset > kMaxArchiveOffset) {
    return Fail(kBadInput, L"the stub is " + std::to_wstring(offset) + L" bytes; the archive must start below 2 GiB");
  }

  ArchiveFile archive(out.get(), offset);
  ZipWriter writer(archive, offset, method.compression);
  PackTally tally;
  std::vector<PackRow> rows;
  if (const int failed = WritePayload(items, survey, o, method.compression, writer, &tally, &rows)) return failed;
  PrintAll(PackTable(rows));
  if (!tally.leftOut.empty()) {
    PrintError(L"note: " + std::to_wstring(tally.leftOut.size()) + L" unchanged " +
               (tally.leftOut.size() == 1 ? L"file" : L"files") + L" left out (equal to " +
               (tally.leftOut.size() == 1 ? L"its counterpart" : L"their counterparts") + L" in --base; "
               L"--keep-unchanged carries them whole): " + JoinNames(tally.leftOut));
  }
  // Signing appends its certificate table at an 8-byte boundary: a patch
  // program whose length is already a multiple of 8 gets no padding between
  // the trailer and the table.
  std::wstring problem = writer.Finish(kTrailerSize, kSigningAlignment);
  if (!problem.empty()) return Fail(kIoFailure, problem);
  const uint64_t total = offset + writer.ArchiveSize() + kTrailerSize;
  const std::array<unsigned char, kTrailerSize> trailer = FormatPayloadTrailer(offset);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(offset + writer.ArchiveSize());
  DWORD written = 0;
  if (!::SetFilePointerEx(out.get(), end, nullptr, FILE_BEGIN) ||
      !::WriteFile(out.get(), trailer.data(), kTrailerSize, &written, nullptr) || written != kTrailerSize ||
      !::SetEndOfFile(out.get()) || !::CloseHandle(out.release())) {
    return Fail(kIoFailure, L"cannot write the trailer of " + o.out);
  }
  guard.Keep();
  PrintOut(L"wrote " + o.out + L": archive offset " + std::to_wstring(offset) + L", " +
           std::to_wstring(tally.entries) + L" entries, " +
           (tally.deltas > 0 ? std::to_wstring(tally.deltas) + L" of them deltas, " : std::wstring()) + std::to_wstring(total) +
           L" bytes\n");
  return 0;
}

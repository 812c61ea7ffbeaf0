#include "tools/pack/pack.h"

#include <windows.h>

#include "common/same_path.h"
#include "common/unique_handle.h"
#include "container/entry_stamp.h"
#include "container/payload_trailer.h"
#include "tools/pack/archive_file.h"
#include "tools/pack/console.h"
#include "tools/pack/description_text.h"
#include "tools/pack/descriptions.h"
#include "tools/pack/file_bytes.h"
#include "tools/pack/payload_deltas.h"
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
#include "update/zip_name_rules.h"

namespace {

constexpr int kBadInput = 1;
constexpr int kIoFailure = 2;
// The program reads its trailer offset as a signed 32-bit number; the
// archive behind it may be of any size.
constexpr uint64_t kMaxArchiveOffset = 0x7FFFFFFF;
constexpr uint32_t kSigningAlignment = 8;

const wchar_t* const kKnownFolders[] = {kWindowsFilesFolder, kProductFilesFolder, kRunProgramsFolder};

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

// The run deletes the folder that the description's ZipName names inside the
// Common Templates folder, and looks for the payload under that name. A
// variant the author did not give is still the built program's sample,
// which describes another product.
int CheckDescriptions(const std::wstring& program, const std::wstring& zipName) {
  int present = 0;
  VariantMessages problems, warnings;
  for (const DescriptionVariantName& v : kDescriptionVariants) {
    std::string bytes;
    if (!ReadDescriptionVariant(program, v.language, &bytes)) continue;
    ++present;
    const bool sample = IsSampleDescription(bytes);
    const std::wstring option = L"--description-" + std::wstring(v.label);
    const StoredDescription read = ReadStoredDescription(bytes);
    if (!read.read) return Fail(kIoFailure, L"cannot write a temporary copy of a description to read it");
    const std::wstring& name = read.zipName;
    if (!HasInfoSection(read.sections, SameFileName)) {
      problems.Add(v.label, NoInfoSectionText(read.sections));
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
// bases: the run's own plan, with --base as the install folder.
ArchiveStep DeltaStep(const PackOptions& o) {
  Description d;
  d.zipName = o.zipName;
  RunPlaces places;
  places.templates = kTemplatesFolderStandIn;
  places.location.installPath = o.base;
  return MakeRunPlan(d, places).archive;
}

// The base of a file: the file below --base at the place where the run
// makes it from its base. Only the product's files have one; "For Windows"
// files and the programs that a run starts stay whole, as their bases on
// the user's machine are unknown.
std::wstring BaseOf(const PayloadItem& item, const ArchiveStep& deltas) {
  std::wstring unpacked = item.name;
  for (wchar_t& c : unpacked) {
    if (c == L'/') c = L'\\';
  }
  const std::wstring place = DeltaPlace(deltas, JoinPath(deltas.unpackInto, unpacked), SameFileName);
  if (place.empty()) return {};
  const std::wstring base = DeltaBasePath(deltas, place);
  return IsFile(base) ? base : std::wstring();
}

// Every item of the payload as an entry of the archive: a folder, a file
// compressed as the patch's files are, or a file carried as a delta against
// its base. 0, or the exit code with what went wrong said.
int WritePayload(const std::vector<PayloadItem>& items, const PackOptions& o, const Compression& compression,
                 ZipWriter& writer, size_t* deltas) {
  const ArchiveStep deltaStep = DeltaStep(o);
  for (const PayloadItem& item : items) {
    const std::string name = ToUtf8(item.name);
    if (item.folder) {
      const std::wstring problem = writer.AddFolder(name, StampOf(item.modified, item.attributes));
      if (!problem.empty()) return Fail(kIoFailure, problem);
      continue;
    }
    const std::wstring base = o.base.empty() ? std::wstring() : BaseOf(item, deltaStep);
    DeltaChoice choice;
    std::wstring problem = base.empty() ? std::wstring() : ChooseDelta(item.path, base, compression, &choice);
    if (!problem.empty()) return Fail(kIoFailure, problem);
    if (!choice.note.empty()) PrintError(L"note: " + item.name + L": " + choice.note);
    if (choice.useDelta) {
      ++*deltas;
      EntryStamp stamp;
      if (!ReadStamp(item.path, &stamp)) return Fail(kIoFailure, L"cannot read " + item.path);
      problem = writer.AddDelta(name, stamp, choice.crc, choice.size, choice.delta);
    } else {
      SourceFile file(item.path);
      problem = file.Open();
      if (problem.empty()) problem = writer.AddFile(name, file.Stamp(), file);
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
  if (!o.base.empty() && !IsFolder(o.base)) return Fail(kBadInput, L"base folder not found: " + o.base);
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
  if (const int failed = CheckDescriptions(o.out, o.zipName)) return failed;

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
  size_t deltas = 0;
  if (const int failed = WritePayload(items, o, method.compression, writer, &deltas)) return failed;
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
      !::CloseHandle(out.release())) {
    return Fail(kIoFailure, L"cannot write the trailer of " + o.out);
  }
  guard.Keep();
  PrintOut(L"wrote " + o.out + L": archive offset " + std::to_wstring(offset) + L", " +
           std::to_wstring(items.size()) + L" entries, " +
           (deltas > 0 ? std::to_wstring(deltas) + L" of them deltas, " : std::wstring()) + std::to_wstring(total) +
           L" bytes\n");
  return 0;
}

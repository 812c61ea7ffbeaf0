/*
 * Prints the make-up of a patch program to the console: its certificate table, its archive with
 * the entries, then its descriptions. A file that cannot be opened ends the inspection at once. A
 * missing or unreadable archive only sets the exit code to 1, and the descriptions are still
 * printed.
 */
#include "tools/pack/inspect.h"

#include <windows.h>

#include "tools/pack/console.h"
#include "tools/pack/description_text.h"
#include "tools/pack/descriptions.h"
#include "tools/pack/methods.h"
#include "tools/pack/patch_file.h"

namespace {

// Reads each variant from the program by its path, independently of the PatchFile in
// InspectContainer. A missing variant is printed as "none" and does not change the exit code.
void PrintDescriptions(const std::wstring& program) {
  for (const DescriptionVariantName& v : kDescriptionVariants) {
    std::string bytes;
    if (!ReadDescriptionVariant(program, v.language, &bytes)) {
      PrintOut(L"description (" + std::wstring(v.label) + L"): none\n");
      continue;
    }
    // A UTF-16 description is shown as the rest of the output, in UTF-8.
    if (StoredFormOf(bytes) == StoredForm::kUtf16) {
      PrintOut(L"description (" + std::wstring(v.label) + L"), " + std::to_wstring(bytes.size()) +
               L" bytes, UTF-16LE shown as UTF-8:\n");
      // The first two bytes are skipped and the rest is taken as two-byte characters: 12 bytes
      // give 5. An odd last byte is dropped by the division.
      bytes = ToUtf8(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
    } else {
      PrintOut(L"description (" + std::wstring(v.label) + L"), " + std::to_wstring(bytes.size()) + L" bytes:\n");
    }
    PrintRaw(bytes);
    // Keeps the next output from continuing the description's last line.
    if (!bytes.empty() && bytes.back() != '\n') PrintOut(L"\n");
  }
}

// Judges by the layout alone: no entry, an entry that does not name a table at the end of the
// file, or one that does. Whether the signature matches the file is not tested here.
void ReportSignature(const PayloadLocation& where) {
  const SecurityEntry& entry = where.security;
  if (!where.securityEntryRead || (entry.tableStart == 0 && entry.tableSize == 0)) {
    PrintOut(L"signed: no\n");
  } else if (!where.signedFile) {
    PrintOut(L"signed: no (the Security entry names " + std::to_wstring(entry.tableSize) + L" bytes at " +
             std::to_wstring(entry.tableStart) + L", not a certificate table at the end of the file)\n");
  } else {
    PrintOut(L"signed: yes, certificate table at " + std::to_wstring(entry.tableStart) + L", " +
             std::to_wstring(entry.tableSize) + L" bytes\n");
  }
}

}  // namespace

int InspectContainer(const std::wstring& program) {
  PatchFile file(program);
  if (file.state() == PatchFile::State::kNotOpened) {
    PrintError(L"cannot open " + program + L" (error " + std::to_wstring(file.openError()) + L")");
    return 1;
  }
  const PayloadLocation& where = file.where();
  ReportSignature(where);
  PrintOut(L"archive offset: " + std::to_wstring(where.offset) + L"\n");
  int status = 0;
  if (file.state() == PatchFile::State::kNoArchiveNamed) {
    PrintError(L"the trailer names no archive inside the file");
    status = 1;
  } else {
    PrintOut(L"archive size: " + std::to_wstring(where.ArchiveSize()) + L"\n");
    ZipReader* reader = file.archive();
    if (reader == nullptr) {
      PrintError(L"no readable ZIP archive at the offset");
      status = 1;
    } else {
      PrintOut(L"entries: " + std::to_wstring(reader->EntryCount()) + L"\n");
      ZipEntry e;
      while (reader->NextEntry(&e)) {
        wchar_t crc[16];
        ::wsprintfW(crc, L"%08x", e.crc);
        PrintOut(L"  " + MethodName(e.method) + L" " + std::to_wstring(e.size) + L" " +
                 std::to_wstring(e.compressedSize) + L" " + crc + L" ");
        PrintRaw(e.name + "\n");
      }
    }
  }
  // `where` refers into `file` and `reader` was obtained from it, so neither may be used from here
  // on.
  file.Close();
  PrintDescriptions(program);
  return status;
}

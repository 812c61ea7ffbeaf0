/*
 * Builds one report on a patch program in a single string and prints it, along with the reason on
 * the error stream path, when the outcome is known. Facts about the whole file come first, the
 * archive and then the signature; after them each description variant is read through a temporary
 * copy and explained into its own body. Notes and warnings of the variants are gathered apart from
 * the bodies and follow them at the end. The number of warnings, from whichever step, decides the
 * exit status under --strict.
 */
#include "tools/pack/explain.h"

#include <windows.h>

#include "common/same_path.h"
#include "container/certificate_table.h"
#include "tools/pack/console.h"
#include "tools/pack/description_text.h"
#include "tools/pack/descriptions.h"
#include "tools/pack/explain_payload.h"
#include "tools/pack/explain_signature.h"
#include "tools/pack/explain_variant.h"
#include "tools/pack/payload_view.h"
#include "tools/pack/profile_description.h"
#include "tools/pack/sample_descriptions.h"
#include "tools/pack/variant_messages.h"

int ExplainContainer(const std::wstring& program, const ExplainOptions& options) {
  const PayloadView payload = ReadPayloadView(program);
  if (!payload.opened) {
    PrintError(L"cannot open " + program + L" (error " + std::to_wstring(payload.openError) + L")");
    return kExplainUnusable;
  }
  std::wstring text = L"explanation of " + program + L" (read from the file; nothing was run or changed)\n\n";
  // ExplainArchive writes its warnings straight into text and returns their number, so they never
  // enter `warnings`; the two counts meet only in the final total.
  size_t warningCount = ExplainArchive(payload, SameFileName, &text);
  warningCount += ExplainSignature(program, &text);

  VariantMessages notes, warnings;
  // Counts the variants that carry a description. Zero makes the program unusable, but that is
  // decided after the loop, since one missing variant is no error.
  int present = 0;
  // Each variant's lines; said once, naming both, when they are the same.
  std::wstring bodies[2];
  for (size_t index = 0; index < 2; ++index) {
    const DescriptionVariantName& v = kDescriptionVariants[index];
    // A reference, so whatever was added before a `continue` stays in bodies and is still printed.
    std::wstring& body = bodies[index];
    std::string bytes;
    if (!ReadDescriptionVariant(program, v.language, &bytes)) {
      body += L"  none in this file\n";
      continue;
    }
    ++present;
    // The description as a run reads it: a temporary copy, as info.ini.
    const DescriptionFile file(bytes);
    // text holds only the lines on the archive and the signature at this point, so those are what
    // is printed ahead of the error.
    if (!file.ok()) {
      PrintOut(text);
      PrintError(L"cannot write a temporary copy of the description to read it");
      return kExplainReadFailure;
    }
    const ProfileDescription written(file.path());
    // Without [Info] every key reads its default: nothing else said of it
    // would help.
    const std::vector<std::wstring> sections = written.Sections();
    if (!HasInfoSection(sections, SameFileName)) {
      body += L"  no [Info] section: every key reads its default\n";
      warnings.Add(v.label, NoInfoSectionText(sections));
      continue;
    }
    // The sample can be explained like any other description, so there is no `continue` here.
    // Under --strict the message goes to the warnings and thereby makes the exit status nonzero;
    // otherwise it is a mere note.
    if (IsSampleDescription(bytes)) {
      body += L"  the built-in sample description of Tessara.exe, which looks for another product\n";
      (options.strict ? warnings : notes)
          .Add(v.label, L"this is still the built-in sample description, which looks for another product: give "
                        L"--description-" + std::wstring(v.label) + L" when packing");
    }
    if (StoredFormOf(bytes) == StoredForm::kAnsi) {
      warnings.Add(v.label, L"holds text other than ASCII without a UTF-16 byte-order mark: a run reads it in the "
                            L"ANSI code page of its machine (here " + std::to_wstring(::GetACP()) +
                            L"), so machines of other code pages read other text; pack it again with this tool");
    }
    // The facts point to `written` and `payload` instead of owning them. `written` ends with this
    // pass of the loop, so nothing may keep these facts beyond it.
    VariantFacts facts;
    facts.description = ReadDescription(file.path());
    facts.iniSource = ReadIniSource(file.path());
    facts.tempInstallPath = ReadTempInstallPath(file.path());
    facts.written = &written;
    facts.payload = &payload;
    facts.program = program;
    // The machine type of the program decides whether the payload lines mention that files for
    // System32 land in SysWOW64 on 64-bit Windows.
    facts.image32 = payload.where.machine == kMachineI386;
    facts.listFiles = options.files;
    facts.same = SameFileName;
    const Explanation explanation = ExplainVariant(facts);
    body += explanation.text();
    for (const std::wstring& n : explanation.notes()) notes.Add(v.label, n);
    for (const std::wstring& w : explanation.warnings()) warnings.Add(v.label, w);
  }
  // Compares the explanations, not the description bytes: two descriptions that differ only in
  // something the explanation does not show are still told once. Two missing variants are equal as
  // well and reach the check of `present` below.
  if (bodies[0] == bodies[1]) {
    text += L"\ndescription (" + std::wstring(kDescriptionVariants[0].label) + L", " + kDescriptionVariants[1].label +
            L"), the same text for every user-interface language:\n" + bodies[0];
  } else {
    for (size_t index = 0; index < 2; ++index) {
      const DescriptionVariantName& v = kDescriptionVariants[index];
      text += L"\ndescription (" + std::wstring(v.label) + L"), ";
      text += v.language == kLanguage1028 ? L"used where Windows' user-interface language is 1028 (Chinese, Taiwan):\n"
                                          : L"used where Windows' user-interface language is not 1028:\n";
      text += bodies[index];
    }
  }
  // Checked only now, so that the lines about the archive and signature are printed even for a
  // program without a description.
  if (present == 0) {
    PrintOut(text);
    PrintError(program + L" has no description resource " + DescriptionResourceName() + L": it is not a patch program");
    return kExplainUnusable;
  }
  for (const std::wstring& line : notes.Lines(L"note: ", L": ")) text += line + L"\n";
  for (const std::wstring& line : warnings.Lines(L"warning: ", L": ")) text += line + L"\n";
  // Notes are left out of the total, so they cannot change the exit status. With one warning from
  // the archive, none from the signature and a size() of 2, the report ends with "3 warnings".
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

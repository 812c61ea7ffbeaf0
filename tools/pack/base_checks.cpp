/*
 * Turns facts already gathered about a base folder, its program and a patch's deltas into refusals
 * and warnings, opening no files itself. The two base judgements return a verdict with a refusal
 * or warnings, never both, and an empty verdict means no objection; the delta judgement can only
 * warn. They keep no state between calls and need no order, but share the wording helpers, so a
 * finding reads alike wherever it is raised.
 */
#include "tools/pack/base_checks.h"

#include "update/payload_folders.h"
#include "update/version_rules.h"

namespace {

constexpr size_t kNamesListed = 5;

std::wstring Count(size_t n, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

// Seven names give the first five and then ", ... (2 more)"; exactly five give no tail, and no
// names give an empty string.
std::wstring NameList(const std::vector<std::wstring>& names) {
  std::wstring list;
  for (size_t i = 0; i < names.size() && i < kNamesListed; ++i) list += (i == 0 ? L"" : L", ") + names[i];
  if (names.size() > kNamesListed) list += L", ... (" + std::to_wstring(names.size() - kNamesListed) + L" more)";
  return list;
}

// The sentence both the pack tool and --explain end a "new version given as
// the base" finding with.
const wchar_t kMadeAgainstTheNewVersion[] =
    L"a patch made so fails with code 6 on every machine that has the version it is for";

}  // namespace

BaseVerdict JudgeBaseFolder(const std::wstring& baseFolder, const std::vector<BaseSurveyFile>& files) {
  BaseVerdict verdict;
  const std::wstring option = L"--base " + baseFolder + L": ";
  std::vector<std::wstring> without;
  size_t counterparts = 0, unchanged = 0;
  for (const BaseSurveyFile& f : files) {
    if (!f.hasBase) {
      without.push_back(f.name);
      continue;
    }
    ++counterparts;
    if (f.unchanged) ++unchanged;
  }
  // This test must come before the next one: with no counterparts both counts are 0, and their
  // equality would report the new version instead. An empty file list also ends here.
  if (counterparts == 0) {
    verdict.refusal = option + L"none of the payload's " + Count(files.size(), L"file", L"files") + L" below \"" +
                      kProductFilesFolder + L"\" has a counterpart there: give the install folder of the version "
                      L"that this patch updates (the folder that holds its files, not its parent)";
    return verdict;
  }
  // Files without a counterpart do not count: of 10 files, 4 with counterparts and all 4 equal is
  // refused, while 3 equal of 4 passes.
  if (unchanged == counterparts) {
    verdict.refusal = option + (counterparts == 1 ? std::wstring(L"the one file") : L"each of the " +
                                std::to_wstring(counterparts) + L" files") +
                      L" with a counterpart there equals it: that is the new version, not the one this patch "
                      L"updates, and " + kMadeAgainstTheNewVersion;
    return verdict;
  }
  if (!without.empty()) {
    verdict.warnings.push_back(option + Count(without.size(), L"file", L"files") + L" of " +
                               std::to_wstring(files.size()) + L" below \"" + kProductFilesFolder + L"\" " +
                               (without.size() == 1 ? L"has" : L"have") +
                               L" no counterpart there and " + (without.size() == 1 ? L"is" : L"are") +
                               L" carried whole: " + NameList(without));
  }
  return verdict;
}

BaseVerdict JudgeBaseProgram(const std::wstring& baseFolder, const Description& d, bool programFound,
                             const std::wstring& versionText) {
  BaseVerdict verdict;
  // With the gate off nothing is judged, so even a missing program draws no warning.
  if (d.isCheckVer == 0) return verdict;
  const std::wstring program = L"--base " + baseFolder + L": its program \"" + d.fileName + L"\" (FileName)";
  // A missing program only warns, and versionText is then not consulted.
  if (!programFound) {
    verdict.warnings.push_back(program + L" is not there: its version cannot be checked against the version gate");
  } else if (!AcceptsInstalledVersion(versionText, d.checkVersion)) {
    verdict.refusal = program + L" has version \"" + versionText + L"\", which the version gate refuses "
                      L"(CheckVersion \"" + d.checkVersion + L"\"): give the version that this patch updates";
  }
  return verdict;
}

std::vector<std::wstring> JudgePackedDeltas(const std::vector<std::wstring>& names,
                                            const std::vector<DeltaHeader>& headers) {
  std::vector<std::wstring> warnings;
  std::vector<std::wstring> own;
  // Names and headers pair by index, and the shorter list ends the loop.
  for (size_t i = 0; i < headers.size() && i < names.size(); ++i) {
    const DeltaHeader& h = headers[i];
    if (h.baseSize == h.resultSize && h.baseHash == h.resultHash) own.push_back(names[i]);
  }
  // Without this return an empty header list would pass the next test as 0 == 0 and be reported as
  // a patch made against the new version.
  if (own.empty()) return warnings;
  if (own.size() == headers.size()) {
    warnings.push_back(L"every delta makes its own base (" + NameList(own) + L"): the patch was made against the "
                       L"new version, and " + kMadeAgainstTheNewVersion);
  } else {
    warnings.push_back(Count(own.size(), L"delta makes its own base", L"deltas make their own bases") +
                       L", of files that did not change (" + NameList(own) + L"): where a user changed one, the run "
                       L"ends with code 6; packed again, unchanged files are left out");
  }
  return warnings;
}

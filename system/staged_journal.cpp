/*
 * Turns a staged copy's progress into journal lines, reads them back, and works out from the
 * parsed journal and two caller-supplied path checks which repair steps are due. The Journal…Line
 * functions and ParseJournal share the same word constants, so a changed word must still match
 * journals already on disk. The token read from the first line is what lets RepairSteps rebuild
 * the staged and aside names, which the journal never stores. Nothing here touches the disk; the
 * steps are only returned, and their order matters to whoever carries them out.
 */
#include "system/staged_journal.h"

const wchar_t kCopyJournalName[] = L"~tessara-copy.journal";

namespace {

const wchar_t kStartWord[] = L"tessara staged copy ";
const wchar_t kFolderWord[] = L"folder ";
const wchar_t kNewWord[] = L"new ";
const wchar_t kReplaceWord[] = L"replace ";
const wchar_t kCommittingLine[] = L"commit";
const wchar_t kCommittedLine[] = L"committed";

// A text shorter than the prefix compares unequal, so it fails without a length check; `rest` is
// written only on a match.
bool StartsWith(const std::wstring& text, const std::wstring& prefix, std::wstring* rest) {
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  *rest = text.substr(prefix.size());
  return true;
}

}  // namespace

std::wstring StagedName(const std::wstring& target, const std::wstring& token) {
  return target + L".~" + token + L".staged";
}

std::wstring AsideName(const std::wstring& target, const std::wstring& token) {
  return target + L".~" + token + L".old";
}

std::wstring JournalStartLine(const std::wstring& token) { return kStartWord + token + L"\n"; }
std::wstring JournalFolderLine(const std::wstring& folder) { return kFolderWord + folder + L"\n"; }
std::wstring JournalFileLine(const JournalFile& file) {
  return (file.replaces ? kReplaceWord : kNewWord) + file.target + L"\n";
}
std::wstring JournalStageLine(JournalStage stage) {
  return std::wstring(stage == JournalStage::kCommitted ? kCommittedLine : kCommittingLine) + L"\n";
}

bool ParseJournal(const std::wstring& text, Journal* journal) {
  *journal = Journal();
  size_t start = 0;
  bool first = true;
  // Only text up to a line feed is taken, so a cut tail such as "new C:\a" is dropped rather than
  // read as a shorter path.
  for (size_t end = text.find(L'\n'); end != std::wstring::npos; start = end + 1, end = text.find(L'\n', start)) {
    const std::wstring line = text.substr(start, end - start);
    std::wstring rest;
    if (first) {
      if (!StartsWith(line, kStartWord, &rest) || rest.empty()) return false;
      journal->token = rest;
      first = false;
    } else if (StartsWith(line, kFolderWord, &rest)) {
      journal->folders.push_back(rest);
    } else if (StartsWith(line, kNewWord, &rest)) {
      journal->files.push_back({rest, false});
    } else if (StartsWith(line, kReplaceWord, &rest)) {
      journal->files.push_back({rest, true});
    } else if (line == kCommittingLine) {
      journal->stage = JournalStage::kCommitting;
    } else if (line == kCommittedLine) {
      journal->stage = JournalStage::kCommitted;
    } else {
      return false;
    }
  }
  // Still true when no complete line was found, so an empty text is refused.
  return !first;
}

std::string JournalBytes(const std::wstring& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const wchar_t c : text) {
    const auto unit = static_cast<uint16_t>(c);
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::wstring JournalText(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<uint8_t>(bytes[i]);
    // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended and spilling
    // into the other half of the unit.
    const auto high = static_cast<uint8_t>(bytes[i + 1]);
    text.push_back(static_cast<wchar_t>(low | (high << 8)));
  }
  return text;
}

std::vector<RepairStep> RepairSteps(const Journal& journal, const PathRule& exists, const PathRule& removable) {
  std::vector<RepairStep> steps;
  const std::wstring& token = journal.token;
  if (journal.stage == JournalStage::kCommitted) {
    for (const JournalFile& file : journal.files) {
      const std::wstring staged = StagedName(file.target, token);
      if (exists(staged)) steps.push_back({RepairStepKind::kRemoveFile, staged, file.target});
      const std::wstring aside = AsideName(file.target, token);
      if (file.replaces && exists(aside)) steps.push_back({RepairStepKind::kDiscardAside, aside, file.target});
    }
    return steps;
  }
  // With both the aside and the staged file present, the target had been moved away but not yet
  // replaced: it is put back first, then the staged file goes.
  for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it) {
    const JournalFile& file = *it;
    const std::wstring staged = StagedName(file.target, token);
    const std::wstring aside = AsideName(file.target, token);
    // A target moved aside means its replacement may stand in its place.
    if (file.replaces && exists(aside)) {
      steps.push_back({RepairStepKind::kPutBack, aside, file.target});
    } else if (!file.replaces && journal.stage == JournalStage::kCommitting && !exists(staged) &&
               exists(file.target) && removable(file.target)) {
      // A new file no longer staged has been renamed into place (a new
      // file is only ever written under its staged name). Before the
      // commit a file at its name is someone else's.
      steps.push_back({RepairStepKind::kRemoveFile, file.target, file.target});
    }
    if (exists(staged)) steps.push_back({RepairStepKind::kRemoveFile, staged, file.target});
  }
  // Folders follow the files because they can only go once empty, and run backwards so that a
  // child made after its parent goes before it.
  for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it) {
    steps.push_back({RepairStepKind::kRemoveFolder, *it, *it});
  }
  return steps;
}

uint64_t StagedFileSpace(uint64_t size) {
  constexpr uint64_t kUnit = 4096;
  // Rounds up: 1 gives 4096, 4096 stays 4096, 4097 gives 8192, and 0 takes nothing.
  return (size + kUnit - 1) / kUnit * kUnit;
}

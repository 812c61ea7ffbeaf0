/*
 * Decides from plain values, with path comparison and file lookup passed in by the caller, whether
 * a file is in use and which pending rename replaces a target. ParsePendingRenames turns the
 * registry text into pairs of plain paths, and PendingReplacementOf searches those pairs for a
 * staged name of the target.
 */
#include "system/restart_rules.h"

namespace {

constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kSharingViolation = 32;

const wchar_t kNtPrefix[] = L"\\??\\";
const wchar_t kStagedEnd[] = L".staged";

std::wstring PlainPath(std::wstring path) {
  if (!path.empty() && path[0] == L'!') path.erase(0, 1);
  const std::wstring prefix = kNtPrefix;
  if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
  return path;
}

bool IsHexToken(const std::wstring& text) {
  if (text.empty()) return false;
  for (const wchar_t c : text) {
    const bool hex = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
    if (!hex) return false;
  }
  return true;
}

// `path` is StagedName(target, token) for some token.
bool IsStagedFileOf(const std::wstring& path, const std::wstring& target, SameNameRule same) {
  const std::wstring head = target + L".~";
  const std::wstring end = kStagedEnd;
  // Leaves room for at least one token character and keeps the lengths below from wrapping. For
  // target "C:\a.dll", the path "C:\a.dll.~1F.staged" has 19 characters against 10 + 7, which
  // leaves the token "1F".
  if (path.size() <= head.size() + end.size()) return false;
  if (!same(path.substr(0, head.size()), head) || !same(path.substr(path.size() - end.size()), end)) return false;
  return IsHexToken(path.substr(head.size(), path.size() - head.size() - end.size()));
}

}  // namespace

bool HeldByAnotherProgram(uint32_t moveError, uint32_t openError) {
  if (moveError == kSharingViolation) return true;
  return moveError == kAccessDenied && openError == kSharingViolation;
}

std::vector<PendingRename> ParsePendingRenames(const std::wstring& multiString) {
  std::vector<std::wstring> strings;
  size_t start = 0;
  for (size_t end = multiString.find(L'\0'); end != std::wstring::npos;
       start = end + 1, end = multiString.find(L'\0', start)) {
    // Empty strings are kept, since one in second place marks a deletion. With NUL written as |,
    // "a||b|c||" gives a, "", b, c, "": the pairs (a, "") and (b, c), then a last string without a
    // partner.
    strings.push_back(multiString.substr(start, end - start));
  }
  if (start < multiString.size()) strings.push_back(multiString.substr(start));
  // The list ends at its empty string; anything after it is no operation.
  std::vector<PendingRename> pending;
  for (size_t i = 0; i + 1 < strings.size(); i += 2) {
    if (strings[i].empty()) break;
    pending.push_back({PlainPath(strings[i]), PlainPath(strings[i + 1])});
  }
  return pending;
}

std::wstring PendingReplacementOf(const std::vector<PendingRename>& pending, const std::wstring& target,
                                  SameNameRule same, const std::function<bool(const std::wstring&)>& exists) {
  // Searches from the end, so the latest operation wins; one whose staged file is gone is passed
  // over in favour of an earlier one.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (it->to.empty() || !same(it->to, target)) continue;
    if (IsStagedFileOf(it->from, target, same) && exists(it->from)) return it->from;
  }
  return std::wstring();
}

/*
 * Turns an entry's stored name into a path below the target folder, working on strings alone.
 * DecodeEntryName widens the bytes, MapEntryPath resolves the components on a stack and joins what
 * is left, and IsPlainPath judges that joined form. The order matters: IsPlainPath splits at
 * backslashes only and refuses "/" and ":", which MapEntryPath has by then split on or, for a
 * leading drive, dropped.
 */
#include "container/zip_entry_path.h"

#include <cwchar>
#include <vector>

#include "common/text.h"

namespace {

void AppendCodePoint(std::wstring* out, uint32_t cp) {
  if (sizeof(wchar_t) == 2 && cp > 0xFFFF) {
    // Splits into a surrogate pair: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
    cp -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out->push_back(static_cast<wchar_t>(cp));
  }
}

std::wstring DecodeUtf8(const std::string& s) {
  constexpr uint32_t kReplacement = 0xFFFD;
  std::wstring out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    bool valid = true;
    for (size_t k = 1; valid && k <= extra; ++k) {
      if (i + k >= s.size()) {
        valid = false;
        break;
      }
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // The minimum for each length refuses overlong forms: C0 AF would decode to 0x2F, a "/", but
    // lies below 0x80.
    if (!valid || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(static_cast<wchar_t>(kReplacement));
      // Only the lead byte is given up, so E2 41 yields the replacement character and then "A".
      ++i;
      continue;
    }
    AppendCodePoint(&out, cp);
    i += extra + 1;
  }
  return out;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool OnlyDotsAndSpaces(const std::wstring& part) {
  return part.find_first_not_of(L". ") == std::wstring::npos;
}

}  // namespace

std::wstring DecodeEntryName(const std::string& stored, bool utf8) {
  if (utf8) return DecodeUtf8(stored);
  std::wstring out;
  out.reserve(stored.size());
  // Going through unsigned char keeps 0xE9 at 0x00E9 where char is signed.
  for (const char c : stored) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

bool MapEntryPath(const std::wstring& stored, std::wstring* relative, EntryPathFault* fault) {
  EntryPathFault unused = EntryPathFault::kNone;
  if (fault == nullptr) fault = &unused;
  *fault = EntryPathFault::kNone;
  size_t i = 0;
  if (stored.size() >= 2 && stored[1] == L':' &&
      ((stored[0] >= L'A' && stored[0] <= L'Z') || (stored[0] >= L'a' && stored[0] <= L'z'))) {
    i = 2;
  }
  std::vector<std::wstring> parts;
  // At i == size the part is empty and skipped, which ends a path with a trailing separator.
  while (i <= stored.size()) {
    size_t end = i;
    while (end < stored.size() && !IsSeparator(stored[end])) ++end;
    const std::wstring part = stored.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == L".") continue;
    // Must precede the dots-and-spaces test, which ".." would also match. "a/../b" maps to "b";
    // "a/../../b" fails.
    if (part == L"..") {
      if (parts.empty()) {
        *fault = EntryPathFault::kClimbsOut;
        return false;
      }
      parts.pop_back();
      continue;
    }
    if (OnlyDotsAndSpaces(part)) {
      *fault = EntryPathFault::kDotsAndBlanks;
      return false;
    }
    parts.push_back(part);
  }
  // Written only on success; a refused path leaves `*relative` as it was.
  relative->clear();
  for (const std::wstring& part : parts) {
    if (!relative->empty()) relative->push_back(L'\\');
    relative->append(part);
  }
  return true;
}

bool IsPlainPath(const std::wstring& relative, size_t folderLength) {
  if (relative.empty() || folderLength + 1 + relative.size() > kMaxPathChars) return false;
  size_t componentStart = 0;
  for (size_t i = 0; i <= relative.size(); ++i) {
    // A pretended final backslash closes the last component.
    const wchar_t c = i < relative.size() ? relative[i] : L'\\';
    if (c == L'\\') {
      // Refuses empty components, and so keeps relative[i - 1] within the string at i == 0.
      if (i == componentStart || i - componentStart > 255) return false;
      const wchar_t last = relative[i - 1];
      if (last == L'.' || last == L' ') return false;
      componentStart = i + 1;
    } else if (c < 32 || c == L'~' || std::wcschr(L"<>:\"/|?*", c) != nullptr) {
      return false;
    }
  }
  return true;
}

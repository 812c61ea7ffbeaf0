/*
 * Decides whether an installed file version is among those a patch accepts, using only its
 * arguments and keeping no state between calls. AcceptsInstalledVersion parses the file version
 * text once into four integers, splits the accepted list into tokens, and for each token renders
 * the integers back to text at that token's precision before comparing. ExampleMatchingVersion
 * works the other way, from a token to integers that would match it, so it must change together
 * with RenderInstalledVersion and VersionTextsMatch.
 */
#include "update/version_rules.h"

#include <climits>

#include "common/text.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsWhiteSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Splits "8.3 or 9.1" into "8.3" and "9.1"; the test is case-sensitive, so a capital O or R stays
// in the token.
bool IsDelimiter(wchar_t c) { return c == L' ' || c == L'o' || c == L'r'; }

// Leading white space, an optional sign, then digits up to the first other
// character; 0 without digits.
int LeadingInteger(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - L'0');
    // Capping at each digit prevents overflow on long input; the cap is one above INT_MAX so that
    // INT_MIN is still reachable after negation.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::string FileVersionSubBlock(uint16_t language, uint16_t codePage) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string block = "\\StringFileInfo\\";
  for (const unsigned word : {language, codePage}) {
    // Takes four bits at a time, highest first, and keeps leading zeros: 0x0409 gives "0409".
    for (int shift = 12; shift >= 0; shift -= 4) block += kHexDigits[(word >> shift) & 0xF];
  }
  return block + "\\FileVersion";
}

InstalledVersion ParseInstalledVersion(const std::wstring& fileVersionText) {
  std::wstring text;
  for (wchar_t c : fileVersionText) {
    if (c != L' ') text += c;
  }
  // One comma anywhere stops full stops from separating: "1.2,3" gives {1, 3, 0, 0}, since the
  // first part reads only up to its full stop.
  const wchar_t separator = text.find(L',') != std::wstring::npos ? L',' : L'.';

  InstalledVersion version{0, 0, 0, 0};
  if (text.empty()) return version;
  size_t start = 0;
  for (size_t k = 0; k < version.size(); ++k) {
    const size_t end = text.find(separator, start);
    version[k] = LeadingInteger(text.substr(start, end == std::wstring::npos ? end : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return version;
}

std::vector<std::wstring> SplitAcceptedVersions(const std::wstring& checkVersion) {
  std::vector<std::wstring> tokens;
  std::wstring token;
  for (wchar_t c : checkVersion) {
    if (!IsDelimiter(c)) {
      token += c;
    } else if (!token.empty()) {
      tokens.push_back(token);
      token.clear();
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

size_t ComparedNumberCount(const std::wstring& accepted) {
  size_t stops = 0;
  for (wchar_t c : accepted) {
    if (c == L'.') ++stops;
  }
  // The cap keeps RenderInstalledVersion inside the four-element array.
  return stops >= 3 ? 4 : stops + 1;
}

std::wstring RenderInstalledVersion(const InstalledVersion& version, const std::wstring& accepted) {
  const size_t numbers = ComparedNumberCount(accepted);
  std::wstring rendered = DecimalText(version[0]);
  for (size_t k = 1; k < numbers; ++k) rendered += L'.' + DecimalText(version[k]);
  return rendered;
}

bool VersionTextsMatch(const std::wstring& accepted, const std::wstring& rendered) {
  const bool acceptedIsHaystack = accepted.size() >= rendered.size();
  const std::wstring& haystack = acceptedIsHaystack ? accepted : rendered;
  const std::wstring& needle = acceptedIsHaystack ? rendered : accepted;
  // Searching on from at + 1 matters when an early hit is glued: in "18.3/8.3", "8.3" fails after
  // the 1 but passes after the slash.
  for (size_t at = haystack.find(needle); at != std::wstring::npos;
       at = haystack.find(needle, at + 1)) {
    const size_t after = at + needle.size();
    const bool digitBefore = at > 0 && IsDigit(haystack[at - 1]);
    const bool digitAfter = after < haystack.size() && IsDigit(haystack[after]);
    if (!digitBefore && !digitAfter) return true;
  }
  return false;
}

bool AcceptsInstalledVersion(const std::wstring& fileVersionText, const std::wstring& checkVersion) {
  const InstalledVersion installed = ParseInstalledVersion(fileVersionText);
  for (const std::wstring& accepted : SplitAcceptedVersions(checkVersion)) {
    // Rendered anew for each token: {15, 11, 1, 0} becomes "15.11" for "15.11" but "15.11.1" for
    // "15.11.1".
    if (VersionTextsMatch(accepted, RenderInstalledVersion(installed, accepted))) return true;
  }
  return false;
}

// A rendered version is whole numbers joined by full stops, so where it
// stands in the accepted version unglued, its numbers are whole runs of
// digits there. (Where the accepted version is the shorter text, it would
// have to hold every full stop of the rendered one and so be all of it.)
bool ExampleMatchingVersion(const std::wstring& accepted, InstalledVersion* example) {
  const size_t count = ComparedNumberCount(accepted);
  const size_t size = accepted.size();
  // A failed start moves on to the next digit run: "015.1.2.3.4" fails at "015" for its leading
  // zero, then yields {1, 2, 3, 4}.
  for (size_t start = 0; start < size; ++start) {
    if (!IsDigit(accepted[start]) || (start > 0 && IsDigit(accepted[start - 1]))) continue;
    InstalledVersion version{0, 0, 0, 0};
    size_t at = start;
    size_t k = 0;
    for (; k < count; ++k) {
      if (k > 0) {
        if (at + 1 >= size || accepted[at] != L'.' || !IsDigit(accepted[at + 1])) break;
        ++at;
      }
      size_t end = at;
      while (end < size && IsDigit(accepted[end])) ++end;
      const std::wstring digits = accepted.substr(at, end - at);
      if (digits.size() > 1 && digits[0] == L'0') break;  // rendered numbers have no leading zeros
      // The length test comes first so that std::stoll never gets a number too long for it to
      // hold.
      if (digits.size() > 10 || std::stoll(digits) > INT_MAX) break;
      version[k] = static_cast<int>(std::stoll(digits));
      at = end;
    }
    // The output is written only on success; numbers beyond count stay 0.
    if (k == count) {
      *example = version;
      return true;
    }
  }
  return false;
}

std::wstring VersionRefusalMessage(const std::wstring& checkVersion) {
  return L"Unable to update the software. This patch is only compatible with V" + checkVersion +
         L" .";
}

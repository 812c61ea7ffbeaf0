/*
 * Turns an author's description file into the bytes to store, and classifies bytes already stored.
 * The byte-order mark picks a decoder, which yields code points or stops at the first fault with a
 * message that gives line and offset. Sound text then has its line ends made CR LF and is encoded
 * again, as plain ASCII if it holds nothing else, otherwise as marked UTF-16LE. The last functions
 * check a list of section names for the one a description needs and word the complaint when it is
 * absent.
 */
#include "tools/pack/description_text.h"

#include "update/description_keys.h"

#include <cstdio>
#include <cstring>

namespace {

// StartsWith measures a mark with strlen, so a mark that contains a zero byte would be cut short
// there.
const char kUtf8Mark[] = "\xEF\xBB\xBF";
const char kUtf16LeMark[] = "\xFF\xFE";
const char kUtf16BeMark[] = "\xFE\xFF";

// Input shorter than the mark compares unequal, so an empty or one-byte file needs no check of its
// own.
bool StartsWith(const std::string& bytes, const char* mark) { return bytes.compare(0, strlen(mark), mark) == 0; }

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The decoded text, each character with the offset of its first byte.
struct Decoded {
  std::u32string text;
  std::vector<size_t> offsets;
  std::string problem;  // empty when the whole input decoded
};

size_t LineAt(const Decoded& d) {
  size_t line = 1;
  for (char32_t c : d.text) line += c == U'\n' ? 1 : 0;
  return line;
}

// The offset is a byte position in the author's file, its byte-order mark included.
std::string Where(const Decoded& d, size_t offset) {
  return "line " + std::to_string(LineAt(d)) + ", offset " + std::to_string(offset);
}

Decoded DecodeUtf8(const std::string& bytes, size_t start) {
  Decoded d;
  size_t i = start;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes. It catches overlong forms: E0 80 AF
    // decodes to 0x2F, below 0x800, and is refused.
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    // A lead byte outside the ranges above leaves length at 0 and fails here. The size check must
    // come before the loop, which reads the following bytes without checking again.
    bool valid = length > 0 && i + length <= bytes.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule out everything: F4 90 80 80 gives 0x110000, past the last
    // code point, and ED A0 80 gives the surrogate 0xD800.
    valid = valid && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!valid) {
      d.problem = Where(d, i) + ": byte " + Hex(lead, 2) + " is not UTF-8";
      return d;
    }
    // ASCII letters in UTF-16 without a mark are valid UTF-8 with zero bytes between them, so the
    // zero is what gives such a file away.
    if (c == 0) {
      d.problem = Where(d, i) + ": byte 0x00 is not text (a UTF-16 file needs its byte-order mark)";
      return d;
    }
    d.text += c;
    d.offsets.push_back(i);
    i += length;
  }
  return d;
}

Decoded DecodeUtf16(const std::string& bytes, size_t start, bool bigEndian) {
  Decoded d;
  auto unit = [&](size_t at) -> char32_t {
    const unsigned char a = static_cast<unsigned char>(bytes[at]);
    const unsigned char b = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  size_t i = start;
  while (i < bytes.size()) {
    // unit() reads two bytes unchecked, so a lone last byte has to be caught first.
    if (i + 2 > bytes.size()) {
      d.problem = Where(d, i) + ": byte " + Hex(static_cast<unsigned char>(bytes[i]), 2) +
                  " is half a UTF-16 character (the file has an odd number of bytes)";
      return d;
    }
    char32_t c = unit(i);
    size_t length = 2;
    // The size is tested before the second unit is read. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600. A high unit without its low one, or a low one that comes first, falls to
    // the branch below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 4 <= bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      length = 4;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      d.problem = Where(d, i) + ": " + Hex(c, 4) + " is half of a UTF-16 pair with no other half";
      return d;
    }
    if (c == 0) {
      d.problem = Where(d, i) + ": character 0x0000 is not text";
      return d;
    }
    d.text += c;
    d.offsets.push_back(i);
    i += length;
  }
  return d;
}

void AppendUtf16Le(char32_t c, std::string* out) {
  auto put = [out](char32_t u) {
    *out += static_cast<char>(u & 0xFF);
    *out += static_cast<char>(u >> 8);
  };
  if (c < 0x10000) {
    put(c);
  } else {
    // The reverse of the pair arithmetic in DecodeUtf16: U+1F600 less 0x10000 is 0xF600, which
    // splits into D83D and DE00.
    put(0xD800 + ((c - 0x10000) >> 10));
    put(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

}  // namespace

PreparedDescription PrepareDescription(const std::string& written) {
  PreparedDescription result;
  Decoded d;
  bool marked = true;
  if (StartsWith(written, kUtf16LeMark)) {
    d = DecodeUtf16(written, 2, false);
  } else if (StartsWith(written, kUtf16BeMark)) {
    d = DecodeUtf16(written, 2, true);
  } else if (StartsWith(written, kUtf8Mark)) {
    d = DecodeUtf8(written, 3);
  } else {
    d = DecodeUtf8(written, 0);
    marked = false;
  }
  if (!d.problem.empty()) {
    result.problem = d.problem;
    return result;
  }
  // Lines the profile functions take apart at LF alone too, but the guide
  // and every tool that shows the file expect CR LF.
  std::u32string text;
  bool lineEndsAdded = false;
  bool ascii = true;
  for (size_t i = 0; i < d.text.size(); ++i) {
    // Looks back in the decoded text, not in the output, so "a\nb\r\n" becomes "a\r\nb\r\n" and an
    // existing CR LF gets no second CR. A CR without LF stays as it is.
    if (d.text[i] == U'\n' && (i == 0 || d.text[i - 1] != U'\r')) {
      text += U'\r';
      lineEndsAdded = true;
    }
    text += d.text[i];
    ascii = ascii && d.text[i] < 0x80;
  }
  if (ascii) {
    for (char32_t c : text) result.stored += static_cast<char>(c);
    if (marked) result.changes.push_back("stored as ASCII without its byte-order mark (it holds only ASCII text)");
  } else {
    // The mark must come first in the stored bytes: StoredFormOf knows UTF-16 by it alone.
    result.stored = kUtf16LeMark;
    for (char32_t c : text) AppendUtf16Le(c, &result.stored);
    result.changes.push_back(
        "stored as UTF-16LE with a byte-order mark (it holds text other than ASCII), which every Windows reads "
        "as written");
  }
  if (lineEndsAdded) result.changes.push_back("LF line ends stored as CR LF");
  result.ok = true;
  return result;
}

StoredForm StoredFormOf(const std::string& stored) {
  // Tested before the loop, since the mark's own bytes are above 0x7F and would be taken for ANSI
  // text.
  if (StartsWith(stored, kUtf16LeMark)) return StoredForm::kUtf16;
  for (char c : stored) {
    if (static_cast<unsigned char>(c) >= 0x80) return StoredForm::kAnsi;
  }
  return StoredForm::kAscii;
}

bool HasInfoSection(const std::vector<std::wstring>& sections, SameNameRule same) {
  for (const std::wstring& name : sections) {
    if (same(name, kDescriptionKeys[kKeyCaption].section)) return true;
  }
  return false;
}

std::wstring NoInfoSectionText(const std::vector<std::wstring>& sections) {
  std::wstring list;
  // Sections A and B give "[A], [B]"; with no sections the whole parenthesis is left out below.
  for (const std::wstring& name : sections) list += (list.empty() ? L"[" : L", [") + name + L"]";
  return L"has no [Info] section" + (list.empty() ? std::wstring() : L" (its sections: " + list + L")") +
         L": a run reads the default of every key";
}

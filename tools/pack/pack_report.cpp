/*
 * Builds the text that reports on packing: these functions turn numbers and rows into strings,
 * print nothing and keep no state between calls. PackTable goes over the rows twice, first for the
 * totals and the count of each kind, then for the text, because the column widths must be known
 * before the first line is padded.
 */
#include "tools/pack/pack_report.h"

#include <algorithm>

namespace {

const wchar_t* Word(PackedAs as) {
  switch (as) {
    case PackedAs::kDelta:
      return L"delta";
    case PackedAs::kWhole:
      return L"whole";
    case PackedAs::kStored:
      return L"stored";
    case PackedAs::kLeftOut:
      return L"left out";
  }
  return L"";
}

std::wstring PadLeft(const std::wstring& text, size_t width) {
  // Text at or over the width comes back uncut. The test also keeps the unsigned subtraction from
  // wrapping round to a huge count.
  return text.size() >= width ? text : std::wstring(width - text.size(), L' ') + text;
}

std::wstring PadRight(const std::wstring& text, size_t width) {
  return text.size() >= width ? text : text + std::wstring(width - text.size(), L' ');
}

}  // namespace

std::wstring GroupedNumber(uint64_t n) {
  std::wstring digits = std::to_wstring(n);
  // Works from the right, so an inserted comma never shifts the places still to come: 9432100 gets
  // one at 4, then one at 1. Stopping at 3 keeps 100 from becoming ",100".
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, L',');
  return digits;
}

std::wstring ProgressLine(size_t index, size_t count, const std::wstring& name, uint64_t size, uint64_t done,
                          uint64_t total) {
  return L"packing " + std::to_wstring(index) + L" of " + std::to_wstring(count) + L": " + name + L", " +
         GroupedNumber(size) + L" bytes (" + GroupedNumber(done) + L" of " + GroupedNumber(total) +
         L" bytes done)";
}

std::wstring DeltaWhy(bool set, uint64_t compressedSize, bool partly) {
  return std::wstring(set ? L"a set of deltas, one per distinct base; " : L"") + L"smaller than the file compressed (" +
         (partly ? L"at least " : L"") + GroupedNumber(compressedSize) + L" bytes)";
}

std::vector<std::wstring> PackTable(const std::vector<PackRow>& rows) {
  size_t sizeWidth = 4, packedWidth = 6;
  uint64_t size = 0, packed = 0;
  // Indexed by the enumerator's value: a fifth kind needs a larger array, a case in Word and a
  // place in the list of kinds below.
  size_t counts[4] = {};
  for (const PackRow& r : rows) {
    size += r.size;
    packed += r.packed;
    ++counts[static_cast<int>(r.as)];
  }
  // A total is no smaller than any of its rows, so its text is the widest number in the column.
  // The starting 4 and 6 are the lengths of the headings "size" and "packed".
  sizeWidth = std::max(sizeWidth, GroupedNumber(size).size());
  packedWidth = std::max(packedWidth, GroupedNumber(packed).size());
  const auto line = [&](const std::wstring& how, const std::wstring& s, const std::wstring& p, const std::wstring& rest) {
    // 8 is the length of "left out", the longest word in this column.
    return PadRight(how, 8) + L"  " + PadLeft(s, sizeWidth) + L"  " + PadLeft(p, packedWidth) + L"  " + rest;
  };
  std::vector<std::wstring> lines;
  lines.push_back(line(L"as", L"size", L"packed", L"name: why"));
  for (const PackRow& r : rows) {
    lines.push_back(line(Word(r.as), GroupedNumber(r.size), GroupedNumber(r.packed),
                         r.name + (r.why.empty() ? L"" : L": " + r.why)));
  }
  std::wstring kinds;
  for (PackedAs as : {PackedAs::kDelta, PackedAs::kWhole, PackedAs::kStored, PackedAs::kLeftOut}) {
    if (counts[static_cast<int>(as)] == 0) continue;
    const size_t n = counts[static_cast<int>(as)];
    // Only "delta" takes a plural, as in "2 deltas, 1 whole"; the other words read the same for
    // any count.
    kinds += (kinds.empty() ? L"" : L", ") + std::to_wstring(n) + L" " + Word(as) +
             (as == PackedAs::kDelta && n > 1 ? L"s" : L"");
  }
  lines.push_back(line(L"total", GroupedNumber(size), GroupedNumber(packed),
                       std::to_wstring(rows.size()) + (rows.size() == 1 ? L" file" : L" files") +
                           (kinds.empty() ? L"" : L" (" + kinds + L")")));
  return lines;
}

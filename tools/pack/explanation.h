#pragma once
// The text of an explanation as it is made, with the warnings and notes
// found on the way, and the forms its lines share. No Windows calls.

#include <cstdint>
#include <string>
#include <vector>

// "text" in double quotes.
std::wstring Quote(const std::wstring& text);
// "1 file", "2 files".
std::wstring Plural(uint64_t n, const wchar_t* one, const wchar_t* many);

class Explanation {
 public:
  // One line, indented by two blanks a level.
  void Line(int indent, const std::wstring& text) { text_ += std::wstring(2 * indent, L' ') + text + L"\n"; }
  // What will surprise, and what the program does not read: said after the
  // lines, in the order found.
  void Warn(const std::wstring& text) { warnings_.push_back(text); }
  void Note(const std::wstring& text) { notes_.push_back(text); }

  const std::wstring& text() const { return text_; }
  const std::vector<std::wstring>& warnings() const { return warnings_; }
  const std::vector<std::wstring>& notes() const { return notes_; }

 private:
  std::wstring text_;
  std::vector<std::wstring> warnings_;
  std::vector<std::wstring> notes_;
};

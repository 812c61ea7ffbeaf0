#pragma once
// Messages about the two description variants, each said once: one that
// holds for both names both, "description (neutral, 1028)".

#include <string>
#include <vector>

class VariantMessages {
 public:
  void Add(const std::wstring& label, const std::wstring& text) {
    for (Message& m : messages_) {
      if (m.text == text) {
        if (m.labels.find(label) == std::wstring::npos) m.labels += L", " + label;
        return;
      }
    }
    messages_.push_back({label, text});
  }
  bool empty() const { return messages_.empty(); }
  size_t size() const { return messages_.size(); }
  // One line each, in the order first found: prefix, "description
  // (labels)", separator, text.
  std::vector<std::wstring> Lines(const wchar_t* prefix, const wchar_t* separator) const {
    std::vector<std::wstring> lines;
    for (const Message& m : messages_) {
      lines.push_back(prefix + (L"description (" + m.labels + L")" + separator + m.text));
    }
    return lines;
  }

 private:
  struct Message {
    std::wstring labels;
    std::wstring text;
  };
  std::vector<Message> messages_;
};

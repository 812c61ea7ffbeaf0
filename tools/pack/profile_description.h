#pragma once
// A description file read as a run reads info.ini: the program's own reader
// for what it reads, and the profile functions for the text as written.

#include <string>
#include <vector>

#include "tools/pack/variant_facts.h"

class ProfileDescription : public WrittenDescription {
 public:
  explicit ProfileDescription(const std::wstring& path) : path_(path) {}
  bool Value(const std::wstring& section, const std::wstring& key, std::wstring* value) const override;
  std::vector<std::wstring> Sections() const override;
  std::vector<std::wstring> Keys(const std::wstring& section) const override;

 private:
  std::wstring path_;
};

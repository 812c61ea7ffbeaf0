#pragma once
// The description resource "INI"/129 of a patch program: its two language
// variants read, replaced, and read as the program reads them.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "update/description.h"
#include "update/description_keys.h"

// "INI/129", as messages name the resource.
std::wstring DescriptionResourceName();
constexpr LANGID kNeutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr LANGID kLanguage1028 = 1028;

// The two variants, in the order the tool names them.
struct DescriptionVariantName {
  LANGID language;
  const wchar_t* label;  // "neutral", "1028"
};
extern const DescriptionVariantName kDescriptionVariants[2];

// False when the program has no such variant.
bool ReadDescriptionVariant(const std::wstring& program, LANGID language, std::string* bytes);

// Replaces the variants given as non-empty texts; empty text on success,
// else what went wrong. Rewrites the program file.
std::wstring ReplaceDescriptions(const std::wstring& program, const std::string& neutral,
                                 const std::string& variant1028);

// A description's bytes written to a file of the temporary folder, as a run
// writes them to info.ini, so that the program's own reader (the profile
// functions) reads them; the file is deleted again.
class DescriptionFile {
 public:
  explicit DescriptionFile(const std::string& bytes);
  ~DescriptionFile();
  DescriptionFile(const DescriptionFile&) = delete;
  DescriptionFile& operator=(const DescriptionFile&) = delete;

  bool ok() const { return ok_; }           // false when it could not be written
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  bool ok_ = false;
};

// A description's bytes as a run reads them (through a DescriptionFile): its
// section names as the profile functions read them, and its ZipName as the
// program's reader reads it ("NONE" when absent).
struct StoredDescription {
  bool read = false;  // false when the temporary copy could not be written
  std::vector<std::wstring> sections;
  std::wstring zipName;
  Description description;  // all of it, as the program reads it
};
StoredDescription ReadStoredDescription(const std::string& bytes);

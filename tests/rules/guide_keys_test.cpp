// The author's guide (docs/authoring.md) and the description reader name the
// same keys: the guide's key tables list exactly the keys of the reader's
// table (update/description_keys.h), and every description example in the
// guide uses only keys that the program reads.

#include "update/description_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using SectionKey = std::pair<std::string, std::string>;  // section ("Info", "PosRun", "temp"), key

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text != L'\0'; ++text) out += static_cast<char>(*text);
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> GuideLines() {
  std::ifstream in(TESSARA_SOURCE_DIR_NATIVE "/docs/authoring.md");
  EXPECT_TRUE(in) << "docs/authoring.md not found";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::set<SectionKey> ReaderKeys() {
  std::set<SectionKey> keys;
  for (const DescriptionKey& key : kDescriptionKeys) keys.insert({Narrow(key.section), Narrow(key.name)});
  return keys;
}

// A description section as the reader's table names it: "Info", "PosRun"
// (for PosRun0, PosRun1, ...) or "temp"; empty for sections of other files.
std::string ReaderSection(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "info" || lower == "temp") return lower == "info" ? "Info" : "temp";
  const std::string prefix = Lower(Narrow(kRunSectionPrefix));
  if (lower.compare(0, prefix.size(), prefix) == 0 && lower.size() > prefix.size() &&
      lower.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
    return Narrow(kRunSectionPrefix);
  }
  return {};
}

// The keys of the tables in the guide's section "3. The description keys",
// each under the heading that names its section: rows whose first cell is a
// key in backquotes.
std::set<SectionKey> GuideTableKeys() {
  std::set<SectionKey> keys;
  bool inReference = false;
  std::string section;
  for (const std::string& line : GuideLines()) {
    if (line.rfind("## ", 0) == 0) inReference = line.find("The description keys") != std::string::npos;
    if (!inReference) continue;
    if (line.rfind("### ", 0) == 0) {
      section.clear();
      const size_t open = line.find('[');
      const size_t close = line.find(']', open);
      if (open != std::string::npos && close != std::string::npos) {
        section = ReaderSection(line.substr(open + 1, close - open - 1));
        if (section.empty()) section = "?" + line;
      }
      continue;
    }
    if (line.rfind("| `", 0) != 0) continue;
    const size_t end = line.find('`', 3);
    EXPECT_FALSE(section.empty()) << "a key row outside a section heading: " << line;
    keys.insert({section, line.substr(3, end - 3)});
  }
  return keys;
}

TEST(GuideKeysTest, GuideTablesNameExactlyTheKeysTheReaderReads) {
  const std::set<SectionKey> reader = ReaderKeys();
  const std::set<SectionKey> guide = GuideTableKeys();
  for (const SectionKey& k : reader) {
    EXPECT_TRUE(guide.count(k)) << "the guide's key tables lack [" << k.first << "] " << k.second;
  }
  for (const SectionKey& k : guide) {
    EXPECT_TRUE(reader.count(k)) << "the guide names [" << k.first << "] " << k.second
                                 << ", which the program does not read";
  }
  EXPECT_EQ(guide.size(), size_t{kDescriptionKeyCount});
}

// Every "Key=value" line of a description example in the guide (a fenced
// block, or a here-document inside one, under a section [Info], [PosRun<n>]
// or [temp]) uses a key that the program reads in that section. Examples of
// other files ([Log], another product's INI file) are not descriptions.
TEST(GuideKeysTest, DescriptionExamplesUseOnlyKeysTheProgramReads) {
  std::set<SectionKey> reader;
  for (const SectionKey& k : ReaderKeys()) reader.insert({k.first, Lower(k.second)});
  bool inBlock = false;
  std::string section;
  size_t checked = 0;
  for (const std::string& line : GuideLines()) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      section.clear();
      continue;
    }
    if (!inBlock) continue;
    if (line == "EOF") {
      section.clear();
      continue;
    }
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = ReaderSection(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t equals = line.find('=');
    if (section.empty() || equals == std::string::npos || line[0] == ';') continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    ++checked;
    EXPECT_TRUE(reader.count({section, Lower(key)}))
        << "the guide's example sets [" << section << "] " << key << ", which the program does not read";
  }
  EXPECT_GT(checked, 20u) << "the guide's description examples were not found";
}

}  // namespace

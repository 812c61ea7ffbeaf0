// The pack tool's explanation made from a description, its written text and
// a payload, through the run's own plan: the lines that say where delta
// entries take their bases, what the stop lists end, what each copy takes,
// where the unpacking stops. (tests/container runs the tool on real patch
// programs, with the description read by the program's own reader.)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tools/pack/explain_payload.h"
#include "tools/pack/explain_variant.h"
#include "tests/support/same_ascii_name.h"
#include "update/description_keys.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The written text: sections in order, each with its keys in order.
class WrittenText : public WrittenDescription {
 public:
  using Keys_ = std::vector<std::pair<std::wstring, std::wstring>>;
  // Appends without looking for a section of the same name, so a repeated name stays a second
  // section. The returned reference lets calls be chained, as the run list test does.
  WrittenText& Section(const std::wstring& name, Keys_ keys) {
    sections_.emplace_back(name, std::move(keys));
    return *this;
  }
  // The first match in written order wins, and section and key are both compared with
  // SameAsciiName. A key written with empty text still counts as found: FilePos of PosRun1 in the
  // run list test gives true and an empty string.
  bool Value(const std::wstring& section, const std::wstring& key, std::wstring* value) const override {
    for (const auto& s : sections_) {
      if (!SameAsciiName(s.first, section)) continue;
      for (const auto& k : s.second) {
        if (SameAsciiName(k.first, key)) {
          *value = k.second;
          return true;
        }
      }
    }
    // The value is left untouched here, so a caller has to go by the result to tell a missing key
    // from an empty one.
    return false;
  }
  std::vector<std::wstring> Sections() const override {
    std::vector<std::wstring> names;
    for (const auto& s : sections_) names.push_back(s.first);
    return names;
  }
  // Goes through every section of that name and joins their keys, unlike a search that ends at the
  // first. An unknown section gives an empty list.
  std::vector<std::wstring> Keys(const std::wstring& section) const override {
    std::vector<std::wstring> keys;
    for (const auto& s : sections_) {
      if (!SameAsciiName(s.first, section)) continue;
      for (const auto& k : s.second) keys.push_back(k.first);
    }
    return keys;
  }

 private:
  // A vector of pairs and not a map: the order of writing and repeated names must both survive for
  // Sections() and Keys() to report them.
  std::vector<std::pair<std::wstring, Keys_>> sections_;
};

// A description and its text as a clean author writes them: every key of
// [Info] given.
struct Patch {
  // The description and its written text hold the same patch twice, and nothing ties them together
  // after the constructor. A test that changes one has to change the other, as the run list test
  // does with runList and the PosRun sections.
  Description d;
  WrittenText written;
  PayloadView payload;

  // With isReg 0 the description holds the regKey "NONE" and the text has no RegKey line. The
  // ZipName is fixed to AP1, so landings that should count as the patch's own start with that
  // folder.
  Patch(const std::wstring& path, int isReg, const std::wstring& fileName, int isCheckVer = 0) {
    d.caption = L"Test patch";
    d.path = path;
    d.regKey = isReg ? L"Path" : L"NONE";
    d.isReg = isReg;
    d.fileName = fileName;
    d.isCheckVer = isCheckVer;
    d.checkVersion = L"1.0";
    d.zipName = L"AP1";
    WrittenText::Keys_ info = {{L"Caption", d.caption}, {L"Path", path},           {L"IsReg", std::to_wstring(isReg)},
                               {L"FileName", fileName}, {L"IsCheckVer", std::to_wstring(isCheckVer)},
                               {L"CheckVersion", L"1.0"}, {L"ZipName", L"AP1"}};
    if (isReg) info.push_back({L"RegKey", L"Path"});
    written.Section(L"Info", info);
    payload.opened = payload.readable = true;
  }

  // entryCount is a field of its own beside the entries and has to be raised with each one added,
  // or the explanation would count and list different numbers of files.
  void AddFile(const std::wstring& landing, uint64_t size, uint16_t method = 8) {
    PayloadEntry e;
    e.landing = landing;
    e.size = size;
    e.method = method;
    payload.entries.push_back(e);
    ++payload.entryCount;
  }

  // The numbers are picked for the expected lines: 20 stored bytes for a file of 200 give "10.0 %
  // of it", and the hash bytes 0xAB and 0xCD give the digits that Hex() repeats.
  void AddDelta(const std::wstring& landing, bool unchanged = false) {
    PayloadEntry e;
    e.landing = landing;
    e.size = 200;
    e.method = kMethodDelta;
    e.storedSize = 20;
    e.deltaHeader.baseSize = 100;
    e.deltaHeader.baseHash.fill(0xAB);
    e.deltaHeader.resultSize = 200;
    e.deltaHeader.resultHash.fill(0xCD);
    // Size and hash of the result both become those of the base, so the header describes a delta
    // that makes the very file it starts from.
    if (unchanged) {
      e.deltaHeader.resultSize = e.deltaHeader.baseSize;
      e.deltaHeader.resultHash = e.deltaHeader.baseHash;
    }
    payload.entries.push_back(e);
    ++payload.entryCount;
  }

  // The facts point at this patch's own text and payload and are built anew on each call, so a
  // test may add entries between two calls and see the difference. The comparison handed over is
  // the one WrittenText uses.
  Explanation Explain(bool image32 = true, bool listFiles = false) const {
    VariantFacts facts;
    facts.description = d;
    facts.iniSource = {L"NONE", L"NONE"};
    facts.tempInstallPath = L"NONE";
    facts.written = &written;
    facts.payload = &payload;
    facts.program = L"D:\\Dist\\Patch.exe";
    facts.image32 = image32;
    facts.listFiles = listFiles;
    facts.same = SameAsciiName;
    return ExplainVariant(facts);
  }
};

// Only text that ends in a line feed becomes a line: "a\nb" gives just "a". The line feed itself
// is dropped, so Contains() on the result compares whole lines, indentation included.
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  // The step sets start first and then searches from the new start. For "ab\ncd\n", end is 2, then
  // start is 3 and end 5, then start is 6 and the search finds nothing.
  for (size_t end = text.find(L'\n'); end != std::wstring::npos; start = end + 1, end = text.find(L'\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Gives the 64 digits of a 32-byte hash whose bytes are all equal: "ab" repeated for L'a', "cd"
// for any other digit. This matches the fills in AddDelta().
std::wstring Hex(wchar_t digit) {
  std::wstring text;
  for (int i = 0; i < 32; ++i) text += digit == L'a' ? L"ab" : L"cd";
  return text;
}

// A delta is made from the installed file at its own place: the folder a
// fixed Path names, else the stand-in; the plan's rule compares the
// product's folder as Windows does.
TEST(ExplainLinesTest, DeltaEntriesNameTheirBasesWhereTheRunTakesThem) {
  const struct {
    const char* what;
    std::wstring path;
    int isReg;
    std::wstring folder;
  } cases[] = {
      {"a fixed folder", L"C:\\Prog", 0, L"C:\\Prog"},
      {"a fixed folder with a trailing backslash", L"C:\\Prog\\", 0, L"C:\\Prog"},
      {"a registry value", L"SOFTWARE\\App", 1, L"<install folder>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The version gate is on here. With it off, a payload with deltas brings a warning of its own,
    // and the last check of this test allows no warning that contains "delta".
    Patch patch(c.path, c.isReg, L"Prog.exe", 1);
    patch.AddDelta(L"AP1\\QX-Folder\\sub\\core.dll");
    // Spelt in lower case throughout: the entry must still count as lying in the product's folder,
    // and its base keeps the spelling below that folder.
    patch.AddDelta(L"ap1\\qx-folder\\lower.dll");
    const Explanation e = patch.Explain();
    const std::vector<std::wstring> lines = Lines(e.text());
    EXPECT_THAT(lines, Contains(L"      sub\\core.dll: 20 bytes for a file of 200 bytes (10.0 % of it)"));
    EXPECT_THAT(lines, Contains(L"        base: " + c.folder + L"\\sub\\core.dll, 100 bytes, SHA-256 " + Hex(L'a')));
    EXPECT_THAT(lines, Contains(L"        makes SHA-256 " + Hex(L'c')));
    EXPECT_THAT(lines, Contains(L"        base: " + c.folder + L"\\lower.dll, 100 bytes, SHA-256 " + Hex(L'a')));
    EXPECT_THAT(e.warnings(), Not(Contains(HasSubstr(L"delta"))));
  }
}

TEST(ExplainLinesTest, DeltaEntriesOutsideTheProductsFolderFailTheRun) {
  Patch patch(L"C:\\Prog", 0, L"Prog.exe");
  patch.AddDelta(L"AP1\\For Windows\\w.dll");
  // QX-Folder2 begins with the product folder's name but is another folder. A comparison of the
  // bare prefix, without the backslash after it, would let this entry through.
  patch.AddDelta(L"AP1\\QX-Folder2\\x.dll");
  const Explanation e = patch.Explain();
  EXPECT_THAT(e.warnings(), Contains(L"the delta entry \"AP1\\For Windows\\w.dll\" lies outside AP1\\QX-Folder\\: "
                                     L"the run ends with code 6"));
  EXPECT_THAT(e.warnings(), Contains(L"the delta entry \"AP1\\QX-Folder2\\x.dll\" lies outside AP1\\QX-Folder\\: "
                                     L"the run ends with code 6"));
  // isCheckVer was left at 0, which is what brings this third warning. It counts both deltas,
  // although each of them already has a warning for its place.
  EXPECT_THAT(e.warnings(), Contains(L"the payload carries 2 deltas but the version gate is off: a run on any "
                                     L"other version than their base ends with code 6"));
}

// The programs a list ends come from the plan, not from its command texts.
// A delta that makes its own base was made against the new version (all of
// them) or carries a file that did not change (some): what the pack tool
// refuses or leaves out is warned of in a patch packed before it did.
TEST(ExplainLinesTest, DeltasThatMakeTheirOwnBaseAreWarnedOf) {
  Patch patch(L"C:\\Prog", 0, L"Prog.exe", 1);
  patch.AddDelta(L"AP1\\QX-Folder\\core.dll", true);
  patch.AddDelta(L"AP1\\QX-Folder\\same.dll", true);
  EXPECT_THAT(patch.Explain().warnings(),
              Contains(HasSubstr(L"every delta makes its own base (core.dll, same.dll): the patch was made "
                                 L"against the new version")));
  // One delta with a different result is enough to turn "every delta" into a count. The same patch
  // is explained again, and the number stays 2 because the new entry is not among those that make
  // their own base.
  patch.AddDelta(L"AP1\\QX-Folder\\changed.dll");
  EXPECT_THAT(patch.Explain().warnings(),
              Contains(HasSubstr(L"2 deltas make their own bases, of files that did not change")));
}

TEST(ExplainLinesTest, StopListsSayWhetherTheyRunAndWhatTheyEnd) {
  {
    // The folder is fixed, so its text is known when the patch is explained. It contains "Halden",
    // while the same folder joined with Prog.exe holds no "Pylon": one list runs and the other
    // does not.
    Patch patch(L"D:\\QX-Halden", 0, L"Prog.exe");
    const Explanation e = patch.Explain();
    const std::wstring text = e.text();
    // The expected text runs on to the version gate's heading, so an additional command or a
    // changed order in either list fails the test, which separate checks of single lines would
    // miss.
    EXPECT_THAT(text, HasSubstr(L"    Halden list: runs: the install folder's path, \"D:\\QX-Halden\", contains "
                                L"\"Halden\"\n"
                                L"      cmd.exe /c OrvLaunchKeeper.exe -K\n"
                                L"      cmd.exe /c taskkill /IM OrvLaunchKeeper.exe /T /F\n"
                                L"      cmd.exe /c taskkill /IM QX-Halden.exe /T /F\n"
                                L"    Pylon list: does not run: the install folder joined with FileName, "
                                L"\"D:\\QX-Halden\\Prog.exe\", does not contain \"Pylon\"\n"
                                L"  version gate:"));
    // Three commands, but two programs: OrvLaunchKeeper.exe stands in two of the commands and is
    // named once.
    EXPECT_THAT(e.warnings(), Contains(L"the install folder's path \"D:\\QX-Halden\" contains \"Halden\": every run "
                                       L"ends OrvLaunchKeeper.exe and QX-Halden.exe (the Halden list)"));
  }
  {
    // The folder comes from the registry here and is not known in advance, so FileName alone has
    // to decide that the Pylon list runs on every machine.
    Patch patch(L"SOFTWARE\\App", 1, L"Pylon.exe");
    const Explanation e = patch.Explain();
    EXPECT_THAT(e.text(), HasSubstr(L"    Pylon list: runs: FileName contains \"Pylon\"\n"
                                    L"      cmd.exe /c OrvLaunchKeeper.exe -K\n"));
    EXPECT_THAT(e.warnings(), Contains(L"[Info] FileName \"Pylon.exe\" contains \"Pylon\": every run ends "
                                       L"OrvLaunchKeeper.exe, Pylon.exe and Brindle.exe (the Pylon list)"));
  }
}

// Each copy of the plan takes the payload folder of its name, spelt in any
// case; System32 below the Windows folder is redirected for a 32-bit program.
TEST(ExplainLinesTest, PayloadSharesFollowThePlansCopies) {
  for (const bool image32 : {true, false}) {
    SCOPED_TRACE(image32 ? "32-bit" : "64-bit");
    Patch patch(L"C:\\Prog", 0, L"Prog.exe");
    // The sizes differ from file to file, so a file counted under the wrong heading changes a sum:
    // the two files of QX-Folder make 3 + 5 = 8 bytes, and each other heading has one file.
    patch.AddFile(L"AP1\\for windows\\System32\\x.dll", 4);
    patch.AddFile(L"AP1\\QX-Folder\\a.dll", 3);
    patch.AddFile(L"AP1\\QX-Folder\\sub\\b.dll", 5);
    patch.AddFile(L"AP1\\PosRunExe\\0\\setup.exe", 7);
    patch.AddFile(L"AP1\\Docs\\readme.txt", 2);
    patch.AddFile(L"Other\\x.txt", 1);
    const Explanation e = patch.Explain(image32, true);
    const std::vector<std::wstring> lines = Lines(e.text());
    EXPECT_THAT(lines, Contains(L"    For Windows -> the Windows folder: 1 file, 4 bytes"));
    // Counted rather than searched for: the note has to appear exactly once for a 32-bit program
    // and not at all for a 64-bit one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         L"      the program is 32-bit: on 64-bit Windows, For Windows\\System32 lands in <Windows "
                         L"folder>\\SysWOW64"),
              image32 ? 1 : 0);
    EXPECT_THAT(lines, Contains(L"    QX-Folder -> the install folder: 2 files, 8 bytes"));
    EXPECT_THAT(lines, Contains(L"    PosRunExe -> programs of the run list: 1 file, 7 bytes"));
    EXPECT_THAT(lines, Contains(L"    elsewhere below AP1 (never used): 1 file, 2 bytes"));
    EXPECT_THAT(lines, Contains(L"    outside AP1 (unpacked beside it and left behind): 1 file, 1 byte"));
    // --files: where each file lands.
    EXPECT_THAT(lines, Contains(L"      AP1\\for windows\\System32\\x.dll -> <Windows folder>\\System32\\x.dll" +
                                std::wstring(image32 ? L" (on 64-bit Windows: <Windows folder>\\SysWOW64\\x.dll)" : L"")));
    EXPECT_THAT(lines, Contains(L"      AP1\\QX-Folder\\sub\\b.dll -> C:\\Prog\\sub\\b.dll"));
    // The file lies in the folder for run list programs, but this patch's description has no run
    // list, so nothing would start it.
    EXPECT_THAT(lines, Contains(L"      AP1\\PosRunExe\\0\\setup.exe -> not copied; no section of the run list starts it"));
    EXPECT_THAT(lines, Contains(L"      AP1\\Docs\\readme.txt -> not copied, never used"));
    EXPECT_THAT(lines, Contains(L"      Other\\x.txt -> left in the Common Templates folder"));
    // The explanation breaks its sentence after "under a", and a match in the list takes a whole
    // line, so the expected text ends there too.
    EXPECT_THAT(lines, Contains(L"    For Windows is staged first, then QX-Folder: each file is written beside its "
                                L"target under a"));
    // Each file in whole units of 4 KiB: the space until the commit.
    EXPECT_THAT(lines, Contains(L"      space the staging needs on the drive of the install folder, beside the old "
                                L"files: 8192 bytes"));
    EXPECT_THAT(e.warnings(), Contains(HasSubstr(L"entries outside the top folder \"AP1\"")));
  }
  // Neither folder that the plan copies: the run copies nothing.
  Patch patch(L"C:\\Prog", 0, L"Prog.exe");
  patch.AddFile(L"AP1\\Docs\\readme.txt", 2);
  EXPECT_THAT(patch.Explain().warnings(),
              Contains(L"the payload holds neither \"QX-Folder\" nor \"For Windows\" below AP1: the run copies no file"));
}

// Sections of the run list are named by their numbers, as the run reads them.
TEST(ExplainLinesTest, RunListSectionsAreNamedByTheirNumbers) {
  Patch patch(L"C:\\Prog", 0, L"Prog.exe");
  // The values of each section are FileSource, Order and FilePos, as the written PosRun1 below
  // shows. There is no third element for PosRun3: the reading ends at the missing PosRun2, so that
  // section exists in the text alone.
  patch.d.runList = {{0, 0, L"setup.exe"}, {1, 2, L""}};
  patch.written.Section(L"PosRun0", {{L"FilePos", L"setup.exe"}})
      .Section(L"PosRun1", {{L"FilePos", L""}, {L"FileSource", L"1"}, {L"Order", L"2"}})
      .Section(L"PosRun3", {{L"FilePos", L"late.exe"}});
  patch.AddFile(L"AP1\\PosRunExe\\0\\setup.exe", 9);
  const Explanation e = patch.Explain();
  EXPECT_THAT(e.text(), HasSubstr(L"  run list: PosRun0 to PosRun1; it ends where there is no section [PosRun2]\n"));
  EXPECT_THAT(e.text(), HasSubstr(L"      PosRun0 \"setup.exe\" (before, Order 0) from the patch: "
                                  L"AP1\\PosRunExe\\0\\setup.exe (9 bytes)\n"));
  // An empty FilePos does not hide the second warning: the same section is also reported for its
  // Order 2, with the empty name in quotes.
  EXPECT_THAT(e.warnings(), Contains(L"[PosRun1] FilePos is empty: nothing starts"));
  EXPECT_THAT(e.warnings(), Contains(L"[PosRun1] Order 2: \"\" runs twice, before and after the copy"));
  EXPECT_THAT(e.warnings(), Contains(L"[PosRun3] is never read: the run list stops before it; it ends where there "
                                     L"is no section [PosRun2]"));
}

// The unpacking stops at the first entry it does not take: the sentence
// counts what stays packed behind it.
TEST(ExplainLinesTest, ArchiveLinesCountWhatStaysPacked) {
  const struct {
    // The number includes the entry that stopped the unpacking: 1 is that entry alone, and 4 is
    // that entry and 3 behind it. When the unpacking fails, the sentence gives no count, even with
    // 4 set.
    uint64_t leftPacked;
    bool fails;
    const wchar_t* end;
  } cases[] = {
      {1, false, L"; it stays packed\n"},
      {2, false, L"; it and the 1 entry behind it stay packed\n"},
      {4, false, L"; it and the 3 entries behind it stay packed\n"},
      {4, true, L"; the unpacking fails and the run ends with code 6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    PayloadView view;
    view.opened = view.readable = true;
    // The heading takes its number from this field and not from the list below, which holds three
    // entries and serves for the compression line.
    view.entryCount = 5;
    PayloadEntry deflated, zstd;
    deflated.landing = L"AP1\\QX-Folder\\a.dll";
    deflated.method = 8;
    zstd.landing = L"AP1\\QX-Folder\\b.dll";
    zstd.method = 93;
    // Deflate occurs twice, but the compression line names each method once, in the order of first
    // use.
    view.entries = {deflated, zstd, deflated};
    view.stopEntry = L"../c.dll";
    view.stopReason = L"its path climbs out";
    view.leftPacked = c.leftPacked;
    view.unpackingFails = c.fails;
    std::wstring text;
    // The result agrees with the number of warning lines in the text: one here and one for the
    // missing archive below.
    EXPECT_EQ(ExplainArchive(view, SameAsciiName, &text), 1u);
    EXPECT_EQ(text, std::wstring(L"payload archive: 5 entries, top folder \"AP1\"\n"
                                 L"compression: deflate, zstd\n"
                                 L"warning: payload: \"../c.dll\": its path climbs out") +
                        c.end);
  }
  PayloadView none;
  none.opened = true;
  // The same reason has to appear twice: in brackets after "none", and in the warning that says
  // what a run would do.
  none.problem = L"the trailer names no archive inside the file";
  std::wstring text;
  EXPECT_EQ(ExplainArchive(none, SameAsciiName, &text), 1u);
  EXPECT_EQ(text, L"payload archive: none (the trailer names no archive inside the file)\n"
                  L"warning: payload: the trailer names no archive inside the file; a run ends with code 6 unless an "
                  L"archive of its ZipName lies beside the program\n");
}

}  // namespace

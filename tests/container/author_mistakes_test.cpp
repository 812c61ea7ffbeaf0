// What a new patch author gets wrong, each named by its cause: the pack tool
// and --explain run on real files as the author runs them, one table.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/container/container_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the built pack tool on small payloads in temporary folders and compares its exit status and
// printed text with tables. The first test packs a description and, when packing succeeds,
// explains the resulting program; the second varies the folder given as --base; the last gives
// command lines that are wrong in themselves. A table row works in a TempDir of its own, so a
// Patch.exe found there can only come from that row. This status stands for a refused pack as well
// as for a refused command line.
constexpr int kRefused = 1;
// Given only under --strict: the typo row below expects 0 for a plain --explain that prints a
// warning.
constexpr int kStrictWarnings = 3;

// Has the ZipName that Pack passes by default, so a row that uses this text unchanged packs
// without a mismatch. IsCheckVer=0 keeps the version gate out of these rows.
const char kGood[] =
    "[Info]\r\nCaption=Tide\r\nPath=C:\\Tide\r\nFileName=Tide.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n";

// One row: what the author writes, then what packing and explaining must answer. The two texts are
// searched as substrings, so a row quotes only the part that names the cause.
struct MistakeCase {
  const char* name;
  std::string neutral;  // the file given as --description-neutral; empty: none
  // When false, the 1028 variant stays the built-in sample. Looked at only when neutral is not
  // empty.
  bool sameFor1028;     // and as --description-1028
  // Appended straight behind the quoted --out path, so a text here must begin with a blank.
  std::wstring more;    // further pack arguments
  // Any value but 0 also means that no Patch.exe may exist and that the explain fields are not
  // used.
  int packStatus;
  std::string packSays;      // in the pack tool's output
  // Empty alone does not skip the step: with a text in explainSays, --explain runs without further
  // options. The step is left out only when both are empty.
  std::wstring explain;      // --explain arguments after the program; empty: not run
  int explainStatus;
  std::string explainSays;   // in --explain's output
};

// Besides returning the argument text it writes info.ini into dir, so it has to be called before
// the tool runs. It does not start the tool itself.
std::wstring Pack(const TempDir& dir, const MistakeCase& c) {
  // An option is given once: a case that names its own --zip-name replaces AP1.
  const bool ownZipName = c.more.find(L"--zip-name") != std::wstring::npos;
  std::wstring arguments = L"--stub " + Quoted(BuiltTessaraExe()) + L" --payload " + Quoted(dir / L"payload") +
                           (ownZipName ? L"" : L" --zip-name AP1") + L" --out " + Quoted(dir / L"Patch.exe") + c.more;
  if (!c.neutral.empty()) {
    WriteBytes(dir / L"info.ini", c.neutral);
    arguments += L" --description-neutral " + Quoted(dir / L"info.ini");
    // Both options name the same file. With equal variants the tool reports them together as
    // "(neutral, 1028)", which many expected texts rely on.
    if (c.sameFor1028) arguments += L" --description-1028 " + Quoted(dir / L"info.ini");
  }
  return arguments;
}

TEST(AuthorMistakesTest, EachIsNamedByItsCause) {
  // The offset in the code page 1252 row counts bytes from 0: "[Info]" with its line end takes 8,
  // "Caption=" 8 more and "Caf" 3, so 0xE9 stands at 19. The caption row expects the same six
  // UTF-8 bytes back from --explain although the text is stored as UTF-16LE. The two rows that
  // leave out 1028 differ only in the ZipName: with TIDE the pack is refused, with AP1 it passes
  // with a warning.
  const MistakeCase cases[] = {
      {"section name mistyped", "[Infos]\r\nZipName=AP1\r\n", true, L"", kRefused,
       "info.ini has no [Info] section (its sections: [Infos])", L"", 0, ""},
      {"1028 variant left out, another ZipName", kGood, false, L" --zip-name TIDE", kRefused,
       "description (1028) is still the built-in sample description (give it with --description-1028)", L"", 0, ""},
      {"1028 variant left out", kGood, false, L"", 0,
       "warning: description (1028) is still the built-in sample description",
       L"--strict", kStrictWarnings, "warning: description (1028): this is still the built-in sample description"},
      {"text in code page 1252", "[Info]\r\nCaption=Caf\xE9\r\nZipName=AP1\r\n", true, L"", kRefused,
       "info.ini is neither UTF-8 nor UTF-16 with a byte-order mark: line 2, offset 19: byte 0xE9 is not UTF-8", L"",
       0, ""},
      {"Chinese caption in UTF-8 without a mark",
       "[Info]\r\nCaption=\xE6\xBD\xAE\xE6\xB1\x90\r\nPath=C:\\Tide\r\nFileName=Tide.exe\r\nIsCheckVer=0\r\n"
       "ZipName=AP1\r\n",
       true, L"", 0, "stored as UTF-16LE with a byte-order mark", L"--strict", 0,
       "message box title (interactive runs): \"\xE6\xBD\xAE\xE6\xB1\x90\"\n"},
      {"LF line ends", "[Info]\nCaption=Tide\nPath=C:\\Tide\nFileName=Tide.exe\nIsCheckVer=0\nZipName=AP1\n", true,
       L"", 0, "note: description (neutral, 1028) from " , L"--strict", 0, "\nno warnings\n"},
      {"UTF-8 byte-order mark", std::string("\xEF\xBB\xBF") + kGood, true, L"", 0,
       "stored as ASCII without its byte-order mark", L"--strict", 0, "\nno warnings\n"},
      {"one typo in both variants", std::string(kGood) + "[PosRun0]\r\nFilePos=x.exe\r\nFileSource=1\r\nOrder=one\r\n",
       true, L"", 0, "wrote ", L"", 0,
       "warning: description (neutral, 1028): [PosRun0] Order \"one\" is not a whole number; the program reads 0\n"
       "\n1 warning\n"},
      {"FileName that the Pylon list matches",
       "[Info]\r\nPath=C:\\Tide\r\nFileName=PylonTide.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n", true, L"", 0, "wrote ",
       L"", 0,
       "warning: description (neutral, 1028): [Info] FileName \"PylonTide.exe\" contains \"Pylon\": every run ends "
       "OrvLaunchKeeper.exe, Pylon.exe and Brindle.exe (the Pylon list)"},
      {"install folder that the Halden list matches",
       "[Info]\r\nPath=C:\\QX-Halden\r\nFileName=Tide.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n", true, L"", 0,
       "wrote ", L"", 0,
       "warning: description (neutral, 1028): the install folder's path \"C:\\QX-Halden\" contains \"Halden\": "
       "every run ends OrvLaunchKeeper.exe and QX-Halden.exe (the Halden list)"},
      {"the same description for both variants", kGood, true, L"", 0, "wrote ", L"", 0,
       "\ndescription (neutral, 1028), the same text for every user-interface language:\n  keys as the program"},
      {"options before the program", kGood, true, L"", 0, "wrote ", L"--strict --files", 0,
       std::string("      AP1\\For Windows\\System32\\s.dll -> <Windows folder>\\System32\\s.dll") +
           (kProgramIs32Bit ? " (on 64-bit Windows: <Windows folder>\\SysWOW64\\s.dll)" : "") +
           "\n      AP1\\QX-Folder\\a.dll -> C:\\Tide\\a.dll\n"},
  };
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // One file for each of the two copy folders, so that --files has a target to print for both.
    WriteBytes(dir / L"payload\\QX-Folder\\a.dll", "dll");
    WriteBytes(dir / L"payload\\For Windows\\System32\\s.dll", "sys");
    std::string output;
    // The tool runs while the macro compares; the message after it is built only on a failure, so
    // output is already filled by then.
    EXPECT_EQ(RunPack(Pack(dir, c), &output), c.packStatus) << output;
    EXPECT_NE(output.find(c.packSays), std::string::npos) << output;
    // A refused pack must leave nothing behind under the output name, and without a program there
    // is nothing to explain.
    if (c.packStatus != 0) {
      EXPECT_FALSE(Exists(dir / L"Patch.exe"));
      continue;
    }
    if (c.explain.empty() && c.explainSays.empty()) continue;
    // The options as the author typed them: before the program.
    EXPECT_EQ(RunPack(L"--explain " + c.explain + L" " + Quoted(dir / L"Patch.exe"), &output), c.explainStatus)
        << output;
    EXPECT_NE(output.find(c.explainSays), std::string::npos) << output;
  }
}

// The folders an author is likely to give as --base, through the real pack
// tool: a wrong one is refused with exit code 1 and no patch program, and
// the message names the cause.
TEST(AuthorMistakesTest, WrongBaseFoldersAreRefusedByTheirCause) {
  const std::wstring fixtures = ThisProgramFolder() + L"\\version_fixtures\\";
  const std::string v1 = ReadBytes(fixtures + L"version_dotted.exe");       // FileVersion 15.11.1.0
  const std::string v2 = ReadBytes(fixtures + L"version_suffixed.exe");     // 15.11.2.0.b
  const std::string other = ReadBytes(fixtures + L"version_two_part.exe");  // 18.3
  // Stops before a fixture that could not be read ends up as an empty Tide.exe, whose missing
  // version would make the gate row fail for a misleading reason.
  ASSERT_FALSE(v1.empty() || v2.empty() || other.empty());
  // CheckVersion is the version of v1, so v1 passes the gate as a base, while 18.3 from other does
  // not.
  const std::string gated =
      "[Info]\r\nPath=C:\\Tide\r\nFileName=Tide.exe\r\nIsCheckVer=1\r\nCheckVersion=15.11.1.0\r\nZipName=AP1\r\n";
  const struct {
    const char* name;
    std::wstring base;  // below the test's folder; "." for the folder itself
    std::wstring more;
    int status;
    std::vector<std::string> says;  // each in the output
    // Must not be empty: an empty text is found at position 0 of any output, and the check below
    // would fail.
    std::string never;              // nowhere in it
  } cases[] = {
      {"the install folder of the version it updates", L"v1", L"", 0,
       {"warning: --base ", "1 file of 4 below \"QX-Folder\" has no counterpart there and is carried whole: "
        "QX-Folder\\new.txt",
        "note: 1 unchanged file left out (equal to its counterpart in --base; --keep-unchanged carries them whole): "
        "QX-Folder\\same.dll",
        "wrote "},
       "error"},
      {"unchanged files kept", L"v1", L" --keep-unchanged", 0, {"wrote ", "5 entries"}, "left out"},
      {"its parent folder", L".", L"", kRefused,
       {"none of the payload's 4 files below \"QX-Folder\" has a counterpart there: give the install folder"}, "wrote "},
      {"the new version", L"v2", L"", kRefused,
       {"each of the 3 files with a counterpart there equals it: that is the new version, not the one this patch "
        "updates"},
       "wrote "},
      {"a version that the gate refuses", L"other", L"", kRefused,
       {"description (neutral, 1028): --base ", "its program \"Tide.exe\" (FileName) has version \"18.3\", which the "
        "version gate refuses (CheckVersion \"15.11.1.0\")"},
       "wrote "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // QX-Folder gets 4 files. Against v1, new.txt has no counterpart ("1 file of 4"), same.dll is
    // equal and left out, and Tide.exe and a.dll differ. With --keep-unchanged all 4 go in, and
    // s.dll makes "5 entries".
    WriteBytes(dir / L"payload\\QX-Folder\\Tide.exe", v2);
    WriteBytes(dir / L"payload\\QX-Folder\\a.dll", "a.dll of version 2");
    WriteBytes(dir / L"payload\\QX-Folder\\same.dll", "the same in both");
    WriteBytes(dir / L"payload\\QX-Folder\\new.txt", "new in version 2");
    WriteBytes(dir / L"payload\\For Windows\\System32\\s.dll", "sys");
    WriteBytes(dir / L"v1\\Tide.exe", v1);
    WriteBytes(dir / L"v1\\a.dll", "a.dll of version 1");
    WriteBytes(dir / L"v1\\same.dll", "the same in both");
    // new.txt is left out on purpose: v2 then has 3 counterparts, all equal, which is the count
    // that the message gives.
    for (const wchar_t* file : {L"Tide.exe", L"a.dll", L"same.dll"}) {
      WriteBytes(dir / (L"v2\\" + std::wstring(file)), ReadBytes(dir / (L"payload\\QX-Folder\\" + std::wstring(file))));
    }
    // Both files have a counterpart in the payload and differ from it, so neither the message for
    // the parent folder nor the one for the new version fits, and the version gate is what
    // refuses.
    WriteBytes(dir / L"other\\Tide.exe", other);
    WriteBytes(dir / L"other\\a.dll", "a.dll of version 1");
    WriteBytes(dir / L"info.ini", gated);
    // The test's folder holds v1 and the others only as subfolders, so no payload file finds a
    // counterpart directly in it.
    const std::wstring base = c.base == L"." ? dir.path() : dir / c.base;
    const std::wstring arguments = L"--stub " + Quoted(BuiltTessaraExe()) + L" --payload " + Quoted(dir / L"payload") +
                                   L" --zip-name AP1 --out " + Quoted(dir / L"Patch.exe") + L" --description-neutral " +
                                   Quoted(dir / L"info.ini") + L" --description-1028 " + Quoted(dir / L"info.ini") +
                                   L" --base " + Quoted(base) + c.more;
    std::string output;
    EXPECT_EQ(RunPack(arguments, &output), c.status) << output;
    for (const std::string& part : c.says) EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
    EXPECT_EQ(output.find(c.never), std::string::npos) << output;
    // Checked for both outcomes: a refusal leaves no program, a success must have written one.
    EXPECT_EQ(Exists(dir / L"Patch.exe"), c.status == 0);
    if (c.status != 0) continue;
    // Status 0 under --strict means no warnings: what packing said about new.txt is not raised
    // again for the finished patch.
    EXPECT_EQ(RunPack(L"--explain --strict " + Quoted(dir / L"Patch.exe"), &output), 0) << output;
    EXPECT_EQ(output.find("own base"), std::string::npos) << output;
  }
}

TEST(AuthorMistakesTest, HelpPrintsTheUsage) {
  std::string output;
  EXPECT_EQ(RunPack(L"--help", &output), 0) << output;
  // rfind with start 0 can match only at the very beginning, so nothing may be printed before the
  // usage.
  EXPECT_EQ(output.rfind("usage: tessara-pack --stub Tessara.exe", 0), 0u) << output;
  EXPECT_NE(output.find("tessara-pack --explain Patch.exe [--strict] [--files]"), std::string::npos) << output;
  EXPECT_EQ(RunPack(L"--explain", &output), kRefused) << output;
  EXPECT_NE(output.find("--explain needs the patch program"), std::string::npos) << output;
  EXPECT_EQ(RunPack(L"--files --inspect x.exe", &output), kRefused) << output;
  EXPECT_NE(output.find("--files goes with --explain"), std::string::npos) << output;
  // The slips the options are most open to, each named.
  EXPECT_EQ(RunPack(L"--stub T.exe --payload p --zip-name --description-neutral x.ini --out P.exe", &output), kRefused);
  // The option after --zip-name must not be taken as its value; otherwise the patch would silently
  // get the name "--description-neutral". The test creates none of the files named here, so the
  // slip has to be reported without them.
  EXPECT_NE(output.find("--zip-name needs a value (--description-neutral is the next option)"), std::string::npos)
      << output;
  EXPECT_EQ(RunPack(L"--stub T.exe --payload p --zip-name A --zip-name B --out P.exe", &output), kRefused);
  EXPECT_NE(output.find("--zip-name is given twice"), std::string::npos) << output;
}

}  // namespace

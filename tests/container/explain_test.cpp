// tessara-pack --explain: the explanation of both built-in descriptions, and
// a table of surprising descriptions, each with its warning and the exit
// status that --strict gives it.

#include <windows.h>

#include <gtest/gtest.h>

#include "container/payload_trailer.h"
#include "tests/container/container_fixture.h"
#include "tests/container/signed_container.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_signer.h"
#include "tests/support/test_zip_builder.h"

namespace {

// Makes patch programs in temporary folders, runs --explain on them and searches the printed text.
// Programs come about in two ways: through the pack tool, as an author makes them, or through
// MakePatchProgram, which writes resources and archive directly. The warning tests run --explain
// twice on the same file: plain, which must end with 0 although it warns, and with --strict, which
// must end with this status. Signing, where a test needs it, comes after the archive is in place.
constexpr int kStrictWarnings = 3;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. from must not be empty: it would match at each position and the loop would
// not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Keeps the low byte of each character, which is right only for ASCII. That is enough for the
// temporary paths it is used on, as long as these are ASCII.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

// Changes only the pair; a carriage return that stands alone is kept and still makes a comparison
// fail.
std::string WithoutCarriageReturns(const std::string& text) { return Replaced(text, "\r\n", "\n"); }

// A patch program made without the pack tool, which refuses some of what
// these cases need: the built program, both description variants replaced
// by the same text, the archive and its trailer appended.
void MakePatchProgram(const std::wstring& out, const std::string& description, const std::string& archive) {
  // The ASSERT macros return from the function they stand in, which is why it is void.
  ASSERT_TRUE(::CopyFileW(BuiltTessaraExe().c_str(), out.c_str(), FALSE));
  // FALSE keeps the resources that the program already has; only those updated below change.
  HANDLE update = ::BeginUpdateResourceW(out.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  // Both languages have to be replaced: a variant left as it is would still be the sample, and
  // --strict would warn about that instead of the case's own surprise.
  const LANGID languages[] = {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), 1028};
  for (const LANGID language : languages) {
    // The cast is needed because the parameter is a pointer to non-const data, though the call
    // only reads from it.
    ASSERT_TRUE(::UpdateResourceW(update, L"INI", MAKEINTRESOURCEW(129), language,
                                  const_cast<char*>(description.data()), static_cast<DWORD>(description.size())));
  }
  // FALSE writes the changes; until this call the file has its old resources.
  ASSERT_TRUE(::EndUpdateResourceW(update, FALSE));
  // Read only now, since the resource update rewrites the file and can change its length, which
  // becomes the archive's offset.
  std::string bytes = ReadBytes(out);
  // Without an archive no trailer is written either; the NoArchive case needs such a program.
  if (archive.empty()) return;
  // The trailer records where the archive begins, so it is formed before the archive is appended:
  // a program of 1000 bytes gives 1000. Formed after the append, it would point to the archive's
  // end.
  const auto trailer = FormatPayloadTrailer(bytes.size());
  bytes += archive;
  bytes.append(reinterpret_cast<const char*>(trailer.data()), trailer.size());
  WriteBytes(out, bytes);
}

TEST(ExplainTest, BuiltInDescriptionsAreExplainedAsTheProgramReadsThem) {
  TempDir dir;
  WriteBytes(dir / L"payload\\For Windows\\w.dll", "wind");
  WriteBytes(dir / L"payload\\QX-Folder\\a.dll", "dll");
  WriteBytes(dir / L"payload\\QX-Folder\\sub\\c.xml", "<c/>\r\n");
  // No description is given, so both variants stay the built-in samples whose explanation the
  // expected file holds.
  ASSERT_TRUE(PackContainer(dir / L"payload", dir / L"Patch.exe"));
  std::string output;
  ASSERT_EQ(RunPack(L"--explain " + Quoted(dir / L"Patch.exe"), &output), 0) << output;
  // The expected text, with the program's path as "Patch.exe".
  std::string expected =
      WithoutCarriageReturns(ReadBytes(std::wstring(TESSARA_SOURCE_DIR) + L"\\tests\\container\\explain_builtin.txt"));
  // The expected file is written for the 32-bit program. A 64-bit build prints no line about
  // System32 being redirected, so that line is taken out here.
  if (!kProgramIs32Bit) {
    expected = Replaced(expected,
                        "      the program is 32-bit: on 64-bit Windows, For Windows\\System32 lands in <Windows "
                        "folder>\\SysWOW64\n",
                        "");
  }
  // The temporary folder differs from run to run, so its path is cut down to the name. Line ends
  // are not touched here: the output itself has to use plain line feeds.
  const std::string actual = Replaced(output, Narrow(dir / L"Patch.exe"), "Patch.exe");
  EXPECT_EQ(actual, expected);
  // Each variant is still the sample: said in a note, and a warning only
  // under --strict, which a patch that is no sample must pass.
  EXPECT_EQ(RunPack(L"--explain " + Quoted(dir / L"Patch.exe") + L" --strict", &output), kStrictWarnings) << output;
  // The two samples are named one by one, not joined as "(neutral, 1028)", and so count as two
  // warnings below.
  EXPECT_NE(output.find("warning: description (neutral): this is still the built-in sample description"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("warning: description (1028): this is still the built-in sample description"),
            std::string::npos)
      << output;
  // The line breaks on both sides make it the whole line, so a count such as 12 does not pass.
  EXPECT_NE(output.find("\n2 warnings\n"), std::string::npos) << output;
}

// Raises no warning by itself with a payload below AP1/QX-Folder, as the signature test shows by
// passing --strict with it. What a case adds to it is therefore what makes --strict fail. The
// ZipName has to stay the same as the top folder of the archives built here.
const char kCleanInfo[] =
    "[Info]\r\nCaption=Test patch\r\nPath=C:\\Prog\r\nFileName=Prog.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n";

// The content is made from the name, so the size follows from it: 9 characters for "bytes of "
// plus the length of the name. The last field is the compression method, 0 for stored.
std::vector<TestZipEntry> Entries(const std::vector<std::string>& names) {
  std::vector<TestZipEntry> entries;
  for (const std::string& name : names) entries.push_back({name, "bytes of " + name, 0});
  return entries;
}

// One description, or one archive, that does something its author is unlikely to expect, with a
// part of the warning it must bring.
struct SurpriseCase {
  // Becomes part of the test's name, so it must be unique among the cases and consist of letters,
  // digits or underscores.
  const char* name;
  std::string description;
  // Names only, with forward slashes as in a ZIP archive. Empty means a program without any
  // archive, not one with an empty archive.
  std::vector<std::string> archiveEntries;
  std::string warning;  // expected on a line that begins "warning: "
};

// Has no state of its own; it only ties the parameter type to the tests that
// INSTANTIATE_TEST_SUITE_P fills from the table.
class ExplainWarningTest : public ::testing::TestWithParam<SurpriseCase> {};

TEST_P(ExplainWarningTest, WarnsAndStrictFails) {
  const SurpriseCase& c = GetParam();
  TempDir dir;
  const std::wstring program = dir / L"Patch.exe";
  // Made without the pack tool, because a case such as the ZipName ".." or a foreign top folder
  // has to reach --explain at all.
  MakePatchProgram(program, c.description,
                   c.archiveEntries.empty() ? std::string() : BuildTestZip(Entries(c.archiveEntries)));
  std::string output;
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program), &output), 0) << output;
  bool found = false;
  size_t start = 0;
  // Goes through the output line by line; start moves behind the line break before the next one is
  // searched. For "ab\nwarning: x\n" the first line ends at 2, so the second begins at 3 and ends
  // at 13. Text after the last line break is not looked at.
  for (size_t end = output.find('\n'); end != std::string::npos; start = end + 1, end = output.find('\n', start)) {
    const std::string line = output.substr(start, end - start);
    // The text has to stand on a line that begins as a warning; the same words in a note or in the
    // explanation proper do not count.
    if (line.rfind("warning: ", 0) == 0 && line.find(c.warning) != std::string::npos) found = true;
  }
  EXPECT_TRUE(found) << "expected a warning with: " << c.warning << "\n" << output;
  // The same program with the same findings, so the status changes only through the option.
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --strict", &output), kStrictWarnings) << output;
  EXPECT_NE(output.find("--strict: "), std::string::npos) << output;
}

// The smallest payload that a run would copy something from. Without such an entry the warning
// about the missing copy folders would join the one a case is about.
const std::vector<std::string> kQxFolder = {"AP1/QX-Folder/a.dll"};

// Takes the list by value, so the shared kQxFolder stays as it is and each case gets its own
// extended copy.
std::vector<std::string> With(std::vector<std::string> entries, const std::string& more) {
  entries.push_back(more);
  return entries;
}

// A case passes when one warning line holds its text; further warnings are allowed. Where a
// program is to be started from the patch and only its order is in question, the archive does
// contain it, so that no "the payload has no" warning comes with it. Some numbers come from the
// data: the long Path is "C:\" with 3 characters and 300 more, hence 303, beyond the 259 that are
// read. In SectionAfterAGap [PosRun0] is in order, [PosRun1] is absent, and so [PosRun2] is never
// reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExplainWarningTest,
    ::testing::Values(
        SurpriseCase{"OrderTwoRunsTwice",
                     std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=both.exe\r\nOrder=2\r\n",
                     With(kQxFolder, "AP1/PosRunExe/0/both.exe"),
                     "[PosRun0] Order 2: \"both.exe\" runs twice, before and after the copy"},
        SurpriseCase{"OrderMinusOneRunsTwice",
                     std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=both.exe\r\nOrder=-1\r\n",
                     With(kQxFolder, "AP1/PosRunExe/0/both.exe"), "runs twice"},
        SurpriseCase{"FilePosClimbsOutOfItsFolder",
                     std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=..\\..\\x.exe\r\n", kQxFolder,
                     "[PosRun0] FilePos \"..\\..\\x.exe\" leaves its folder AP1\\PosRunExe\\0"},
        SurpriseCase{"FilePosLeavesTheInstallFolder",
                     std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=..\\x.exe\r\nFileSource=1\r\n", kQxFolder,
                     "[PosRun0] FilePos \"..\\x.exe\" leaves the install folder"},
        SurpriseCase{"FilePosNamesADrive",
                     std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=C:\\Tools\\x.exe\r\nFileSource=1\r\n", kQxFolder,
                     "leaves the install folder"},
        SurpriseCase{"ProgramMissingFromThePayload", std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=setup.exe\r\n",
                     kQxFolder, "the payload has no AP1\\PosRunExe\\0\\setup.exe"},
        SurpriseCase{"ProgramUnderTheWrongNumber", std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=setup.exe\r\n",
                     With(kQxFolder, "AP1/PosRunExe/1/setup.exe"), "the payload has no AP1\\PosRunExe\\0\\setup.exe"},
        SurpriseCase{"EmptyFilePos", std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=\r\n", kQxFolder,
                     "[PosRun0] FilePos is empty"},
        SurpriseCase{"SectionAfterAGap",
                     std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=a.exe\r\n[PosRun2]\r\nFilePos=c.exe\r\n",
                     With(kQxFolder, "AP1/PosRunExe/0/a.exe"),
                     "[PosRun2] is never read: the run list stops before it; it ends where there is no section [PosRun1]"},
        SurpriseCase{"NoPosRun0", std::string(kCleanInfo) + "[PosRun1]\r\nFilePos=b.exe\r\n", kQxFolder,
                     "[PosRun1] is never read: the run list stops before it; it ends where there is no section [PosRun0]"},
        SurpriseCase{"SectionWithoutFilePosEndsTheList",
                     std::string(kCleanInfo) + "[PosRun0]\r\nFileSource=1\r\nOrder=1\r\n", kQxFolder,
                     "[PosRun0] has no FilePos"},
        SurpriseCase{"SectionNumberWithLeadingZero",
                     std::string(kCleanInfo) + "[PosRun00]\r\nFilePos=a.exe\r\n", kQxFolder,
                     "[PosRun00] is never read"},
        SurpriseCase{"GateOnWithoutVersionText",
                     "[Info]\r\nPath=C:\\Prog\r\nFileName=Prog.exe\r\nIsCheckVer=1\r\nCheckVersion=\r\nZipName=AP1\r\n",
                     kQxFolder, "names no version: every run is refused with code 5"},
        SurpriseCase{"GateOnByDefaultWithoutCheckVersion",
                     "[Info]\r\nPath=C:\\Prog\r\nFileName=Prog.exe\r\nZipName=AP1\r\n", kQxFolder,
                     "CheckVersion is absent (read as \"NONE\"): every run is refused with code 5"},
        SurpriseCase{"GateWithVersionsThatNeverMatch",
                     "[Info]\r\nPath=C:\\Prog\r\nFileName=Prog.exe\r\nIsCheckVer=1\r\nCheckVersion=15.011 or v1.02\r\n"
                     "ZipName=AP1\r\n",
                     kQxFolder, "no version matches CheckVersion \"15.011 or v1.02\""},
        SurpriseCase{"GateWithOneVersionThatNeverMatches",
                     "[Info]\r\nPath=C:\\Prog\r\nFileName=Prog.exe\r\nIsCheckVer=1\r\nCheckVersion=Ver15.11\r\n"
                     "ZipName=AP1\r\n",
                     kQxFolder, "the accepted version \"Ve\" can never match"},
        SurpriseCase{"GateSwitchNotANumber",
                     "[Info]\r\nPath=C:\\Prog\r\nFileName=Prog.exe\r\nIsCheckVer=yes\r\nCheckVersion=1.0\r\n"
                     "ZipName=AP1\r\n",
                     kQxFolder, "[Info] IsCheckVer \"yes\" is not a whole number; the program reads 0"},
        SurpriseCase{"PayloadWithoutEitherCopyFolder", kCleanInfo, {"AP1/Docs/readme.txt"},
                     "the payload holds neither \"QX-Folder\" nor \"For Windows\" below AP1"},
        SurpriseCase{"ZipNameOtherThanTheTopFolder", kCleanInfo, {"AP2/QX-Folder/a.dll"},
                     "[Info] ZipName \"AP1\" does not match the archive's top folder (top folder \"AP2\")"},
        SurpriseCase{"EntriesOutsideTheTopFolder", kCleanInfo, With(kQxFolder, "Extra/x.txt"),
                     "entries outside the top folder \"AP1\""},
        SurpriseCase{"UnsafeZipName",
                     "[Info]\r\nPath=C:\\Prog\r\nFileName=Prog.exe\r\nIsCheckVer=0\r\nZipName=..\r\n", kQxFolder,
                     "[Info] ZipName \"..\" must not be empty"},
        SurpriseCase{"ValueLongerThan259Characters",
                     "[Info]\r\nPath=C:\\" + std::string(300, 'p') + "\r\nFileName=Prog.exe\r\nIsCheckVer=0\r\n"
                     "ZipName=AP1\r\n",
                     kQxFolder, "[Info] Path holds 303 characters; the program reads only the first 259"},
        SurpriseCase{"PathAbsent", "[Info]\r\nFileName=Prog.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n", kQxFolder,
                     "[Info] Path is absent"},
        SurpriseCase{"RegistryPathWithRootKey",
                     "[Info]\r\nPath=HKEY_LOCAL_MACHINE\\SOFTWARE\\Prog\r\nRegKey=Path\r\nIsReg=1\r\n"
                     "FileName=Prog.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n",
                     kQxFolder, "names a root key"},
        SurpriseCase{"AnswerOfTheDialogPreset",
                     "[Info]\r\nPath=?\r\nFileName=Prog.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n"
                     "[temp]\r\nInstallPath=C:\\Old\r\n",
                     kQxFolder, "[temp] InstallPath \"C:\\Old\" is set"},
        SurpriseCase{"NoArchive", kCleanInfo, {}, "payload: the trailer names no archive"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Every entry that the run refuses, said by the run's own rule (the
// record's part and Windows' own): plain --explain warns, naming the entry
// and the cause; --strict fails. (A path that climbs out was once declined,
// with it and the entries behind it left packed and the run reported done.)
TEST(ExplainTest, PayloadEntriesThatTheRunRefusesAreNamed) {
  // Both special entries take the name of an ordinary file, so that only the one field changed
  // afterwards can be the cause of the refusal.
  TestZipEntry unknown{"AP1/QX-Folder/b.dll", "newer"};
  unknown.method = 12;
  TestZipEntry badTime{"AP1/QX-Folder/b.dll", "when"};
  // A ZIP date holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
  // above them. 0x59A1 gives day 1, month 13 and year 44, so only the month is out of range.
  badTime.dosDate = 0x59A1;  // month 13
  // Each expected text is the whole warning up to its line end: the entry as named in the archive,
  // the cause, and how the run ends.
  const struct {
    const char* what;
    TestZipEntry entry;
    std::string warning;
  } cases[] = {
      {"unknown method", unknown,
       "warning: payload: \"AP1/QX-Folder/b.dll\": uses compression method 12, which the unpacking does not take "
       "(stored, deflate, zstd, delta, delta-set); the unpacking fails and the run ends with code 6\n"},
      {"path that climbs out", {"AP1/../../b.dll", "out"},
       "warning: payload: \"AP1/../../b.dll\": climbs out of its folder; the unpacking fails and the run ends with "
       "code 6\n"},
      {"part of dots and blanks", {"AP1/. ./b.dll", "dots"},
       "warning: payload: \"AP1/. ./b.dll\": has a part made only of dots and blanks; the unpacking fails and the "
       "run ends with code 6\n"},
      // As Wine and Windows before 11 read a device name in a path.
      {"device name", {"AP1/QX-Folder/CON", "device"},
       "warning: payload: \"AP1/QX-Folder/CON\": lies outside its folder by Windows' own path rules; the unpacking "
       "fails and the run ends with code 6\n"},
      {"time Windows cannot take", badTime,
       "warning: payload: \"AP1/QX-Folder/b.dll\": has a modification time that Windows cannot take; the unpacking "
       "fails and the run ends with code 6\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::wstring program = dir / L"Patch.exe";
    // The refused entry stands between two good ones, so it has to be found though the archive
    // begins and ends well.
    MakePatchProgram(program, kCleanInfo,
                     BuildTestZip({{"AP1/QX-Folder/a.dll", "a"}, c.entry, {"AP1/QX-Folder/c.dll", "c"}}));
    std::string output;
    EXPECT_EQ(RunPack(L"--explain " + Quoted(program), &output), 0) << output;
    EXPECT_NE(WithoutCarriageReturns(output).find(c.warning), std::string::npos) << output;
    // Asked again with --strict, since the warning must be printed there too and not only show in
    // the status.
    EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --strict", &output), kStrictWarnings) << output;
    EXPECT_NE(WithoutCarriageReturns(output).find(c.warning), std::string::npos) << output;
  }
}

TEST(ExplainTest, CleanDescriptionHasNoWarnings) {
  TempDir dir;
  const std::wstring program = dir / L"Patch.exe";
  // The two sections differ in source and time. [PosRun0] has neither FileSource nor Order, which
  // counts as a program from the patch with Order 0, before the copy. [PosRun1] takes its program
  // from the install folder, so the archive needs no entry for it.
  MakePatchProgram(program,
                   std::string(kCleanInfo) + "[PosRun0]\r\nFilePos=setup.exe\r\n[PosRun1]\r\nFilePos=Prog.exe\r\n"
                                             "FileSource=1\r\nOrder=1\r\n",
                   BuildTestZip(Entries({"AP1/QX-Folder/a.dll", "AP1/PosRunExe/0/setup.exe"})));
  std::string output;
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --strict", &output), 0) << output;
  EXPECT_NE(output.find("\nno warnings\n"), std::string::npos) << output;
  // "no warnings" does not contain this text, as no colon follows, so the check does not trip over
  // the line required above.
  EXPECT_EQ(output.find("warning: "), std::string::npos) << output;
  // The run list in start order, each program marked.
  const size_t before = output.find("      PosRun0 \"setup.exe\" (before, Order 0) from the patch: "
                                    "AP1\\PosRunExe\\0\\setup.exe (34 bytes)\n");
  // Prog.exe is looked up in the install folder, so the expected line has the path made from Path
  // and FilePos; a size is expected only for the program that comes from the patch: 9 + 25 = 34
  // bytes for setup.exe.
  const size_t after = output.find("      PosRun1 \"Prog.exe\" (after, Order 1) from the install folder: "
                                   "C:\\Prog\\Prog.exe");
  EXPECT_NE(before, std::string::npos) << output;
  // Needed beside the comparison below: a text that is not found gives npos, the largest value,
  // and a missing second line would pass as coming later.
  EXPECT_NE(after, std::string::npos) << output;
  EXPECT_LT(before, after) << output;
  // Each file of the payload with its target, or the entry that starts it.
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --files", &output), 0) << output;
  // Searched as one text, so the two lines must follow each other directly, in the order of the
  // archive. The run program has no target, because files below PosRunExe are started, not copied.
  EXPECT_NE(output.find("      AP1\\QX-Folder\\a.dll -> C:\\Prog\\a.dll\n"
                        "      AP1\\PosRunExe\\0\\setup.exe -> not copied; started by [PosRun0]\n"),
            std::string::npos)
      << output;
}

// The backup product's folders are tried in the order the lookup tries them
// (tests/system/backup_product_test.cpp holds the lookup to it).
TEST(ExplainTest, BackupProductFoldersComeInTheLookupsOrder) {
  TempDir dir;
  const std::wstring program = dir / L"Patch.exe";
  // Has no Path. With FileName=Prog.exe that brings the warning of the PathAbsent case; with this
  // FileName the explanation lists the folders that are tried instead.
  MakePatchProgram(program, "[Info]\r\nFileName=OrvVaultDesk.exe\r\nIsCheckVer=0\r\nZipName=AP1\r\n",
                   BuildTestZip(Entries({"AP1/QX-Folder/a.dll"})));
  std::string output;
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program), &output), 0) << output;
  // One search over all the lines fixes the order as well as the wording; three single searches
  // would also accept the entries in another sequence.
  EXPECT_NE(output.find("    install folder, the first of:\n"
                        "      1. value \"Path\" of HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                        "App Paths\\R:\\<first subkey whose name contains \"-Data\">\\OrvVaultDesk.exe (32-bit registry view)\n"
                        "      2. C:\\Program Files (x86)\\Strongroom, when it holds OrvVaultDesk.exe\n"
                        "      3. C:\\Program Files\\Strongroom, when it holds OrvVaultDesk.exe\n"),
            std::string::npos)
      << output;
}

// Packs dir\payload with the clean description in both variants, by the
// pack tool, as an author would.
void PackWithCleanDescription(const TempDir& dir, const std::wstring& program) {
  // The caller must have filled dir\payload already. Info.ini stands beside the payload folder,
  // not in it, so it does not become an entry of the archive.
  WriteBytes(dir / L"Info.ini", kCleanInfo);
  std::string output;
  // The same file goes to both options, since a variant left out would remain the sample and make
  // --strict fail in the tests that use this function.
  ASSERT_EQ(RunPack(L"--stub " + Quoted(BuiltTessaraExe()) + L" --payload " + Quoted(dir / L"payload") +
                        L" --zip-name AP1 --description-neutral " + Quoted(dir / L"Info.ini") +
                        L" --description-1028 " + Quoted(dir / L"Info.ini") + L" --out " + Quoted(program),
                    &output),
            0)
      << output;
}

// Signing appends a certificate table behind the trailer: the explanation
// finds the payload where a run does, before the table.
TEST(ExplainTest, SignedPatchIsExplainedWithItsPayload) {
  TestSigner signer;
  // An empty text means that the signer is ready. Otherwise the test ends here with the reason,
  // before a later step fails less clearly.
  ASSERT_EQ(signer.problem(), "");
  TempDir dir;
  WriteBytes(dir / L"payload\\QX-Folder\\a.dll", "dll");
  const std::wstring program = dir / L"Patch.exe";
  std::string output;
  // A failed ASSERT in the function only returns from it; this wrapper ends the test too, so that
  // no missing program is signed.
  ASSERT_NO_FATAL_FAILURE(PackWithCleanDescription(dir, program));
  ASSERT_TRUE(signer.Sign(program, &output)) << output;

  EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --strict", &output), 0) << output;
  // The one packed file has to be counted in spite of the bytes now behind the trailer. A search
  // for the trailer at the very end of the file would not find it.
  EXPECT_NE(output.find("payload archive: 1 entry, top folder \"AP1\"\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\nno warnings\n"), std::string::npos) << output;
}

// Whether the patch is signed, by whom, and whether the signature matches,
// by the rule and the check a run follows: a signature that no longer
// matches (here the attacker's swap of stored bytes, CRC-32 mended, which no
// check of the archive can see) is a warning, and --strict fails on it.
TEST(ExplainTest, SignatureVerdictIsExplained) {
  TestSigner signer;
  ASSERT_EQ(signer.problem(), "");
  TempDir dir;
  // Both texts have the same length and differ in one digit, so the swap moves nothing in the file
  // and all offsets and sizes stay valid.
  const std::string original = "<config><item>1</item></config>\r\n";
  const std::string swapped = "<config><item>9</item></config>\r\n";
  WriteBytes(dir / L"payload\\QX-Folder\\core.xml", original);
  const std::wstring program = dir / L"Patch.exe";
  std::string output;
  ASSERT_NO_FATAL_FAILURE(PackWithCleanDescription(dir, program));
  // Puts the entry in uncompressed, with method 0, so that its text stands in the file as it is
  // and can be swapped in place later. This has to happen before signing: a change to the archive
  // afterwards would itself break the signature.
  WriteBytes(program, WithArchiveOf(ReadBytes(program), {{"AP1/QX-Folder/core.xml", original, /*method=*/0}}));

  // A patch without a signature is no reason for a warning: --strict passes, and the signature
  // line only states it.
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --strict", &output), 0) << output;
  EXPECT_NE(output.find("\nsignature: none (a run checks no signature)\n"), std::string::npos) << output;

  ASSERT_TRUE(signer.Sign(program, &output)) << output;
  // With a signature that matches, --strict still passes, so signing brings no warning of its own.
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --strict", &output), 0) << output;
  // Wine trusts the self-signed test certificate; Windows would say that
  // this machine does not trust its chain, and still raise no warning.
  EXPECT_NE(output.find("\nsignature: signed by Tessara test signer; it matches the file"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("warning: signature"), std::string::npos) << output;

  std::string bytes = ReadBytes(program);
  // Changes the signed file without signing it again; from here on the contents and the signature
  // disagree.
  ASSERT_TRUE(SwapStoredEntry(&bytes, "AP1/QX-Folder/core.xml", original, swapped));
  WriteBytes(program, bytes);
  // Plain --explain ends with 0 even for this file: it reports what a run would do, and only
  // --strict turns that into a failing status.
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program), &output), 0) << output;
  EXPECT_NE(output.find("\nsignature: signed by Tessara test signer; the signature does not match the file "
                        "(0x80096010"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("\nwarning: signature: it does not match the file: a run ends with code 6 before it "
                        "uses anything the file carries\n"),
            std::string::npos)
      << output;
  // The signature must be the only finding. The archive itself reads without complaint, because
  // its checksum was adjusted along with the bytes.
  EXPECT_NE(output.find("\n1 warning\n"), std::string::npos) << output;
  EXPECT_EQ(RunPack(L"--explain " + Quoted(program) + L" --strict", &output), kStrictWarnings) << output;
}

// Status 1 means that nothing could be explained, as opposed to 3 for an explanation with
// warnings. The three inputs fail at different points: the file is not there, the file is a real
// program but carries no description, and the options do not go together.
TEST(ExplainTest, RefusesWhatIsNoPatchProgram) {
  TempDir dir;
  std::string output;
  EXPECT_EQ(RunPack(L"--explain " + Quoted(dir / L"absent.exe"), &output), 1) << output;
  EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
  // The pack tool serves as an existing, loadable program without the "INI" resource, so opening
  // it succeeds and the missing description is what gets named.
  EXPECT_EQ(RunPack(L"--explain " + Quoted(BuiltPackTool()), &output), 1) << output;
  EXPECT_NE(output.find("no description resource"), std::string::npos) << output;
  // The program given here is a valid one, so the refusal can only come from combining --strict
  // with --inspect.
  EXPECT_EQ(RunPack(L"--strict --inspect " + Quoted(BuiltTessaraExe()), &output), 1) << output;
  EXPECT_NE(output.find("--strict goes with --explain"), std::string::npos) << output;
}

}  // namespace

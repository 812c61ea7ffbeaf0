// Whole patch programs under Wine: packed with tessara-pack, run silently
// against a real install folder, and judged by what they leave behind: the
// result record, the exit status, the installed files, the Common Templates
// folder and the trace lines.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/unique_handle.h"
#include "app/special_folders.h"
#include "tests/e2e/patch_fixture.h"
#include "tests/support/files.h"
#include "tests/support/patch_bytes.h"
#include "tests/support/test_zip_builder.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kDll(50000, 'D');
const std::string kXml = "<config><item>1</item></config>\r\n";
const std::string kIni = "[Version]\r\nVersion=1.4.0.5\r\n";

// Half text, half bytes that do not compress, the same on every run: a file
// of many compressed blocks.
std::string MixedBytes(size_t n) {
  std::string bytes;
  uint32_t x = 12345;
  while (bytes.size() < n) {
    bytes += "row " + std::to_string(bytes.size()) + " of the table\r\n";
    for (int i = 0; i < 24; ++i) {
      x = x * 1103515245u + 12345u;
      bytes.push_back(static_cast<char>(x >> 24));
    }
  }
  bytes.resize(n);
  return bytes;
}

class PatchRunTest : public PatchFixture {
 protected:
  void AddProductPayload() {
    AddPayload(L"QX-Folder\\core.dll", kDll);
    AddPayload(L"QX-Folder\\conf\\core.xml", kXml);
    AddPayload(L"QX-Folder\\QXTideWatch_1.4.0.5.ini", kIni);
  }
  // A failed update as the record says it, with `file` not installed and
  // nothing left in the Common Templates folder.
  void ExpectFailedUpdate(const ProgramResult& run, const wchar_t* file) {
    EXPECT_EQ(run.exitCode, 6u);
    EXPECT_EQ(Record(L"ErrorWord"), kFailureWord);
    EXPECT_EQ(Record(L"ErrorCode"), L"6");
    EXPECT_FALSE(Exists(install_ + L"\\" + file));
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
  }
  void ExpectProductInstalled() {
    EXPECT_TRUE(FileBytes(install_ + L"\\core.dll") == kDll) << "core.dll";
    EXPECT_EQ(FileBytes(install_ + L"\\conf\\core.xml"), kXml);
    EXPECT_EQ(FileBytes(install_ + L"\\QXTideWatch_1.4.0.5.ini"), kIni);
  }
  // A silent run with its progress dialog, or where no window can be made
  // at all (here: no display; on Windows, a service's session without
  // desktop heap): it goes on without the dialog and leaves the same record
  // and exit status.
  ProgramResult RunSilently(bool display) { return display ? RunPatch() : RunPatchWithoutDisplay(); }
  void EmptyInstallFolder() {
    RemoveTree(install_);
    MakeFolders(install_);
  }
  // Runs the patch program with its payload swapped for `archive`, made
  // here: one that the pack tool would not make. The first call packs it.
  ProgramResult RunWithArchive(const std::string& archive) {
    if (packed_.empty()) {
      AddPayload(L"QX-Folder\\placeholder.txt", "replaced below");
      Pack();
      PointAppPathsAt(install_);
      packed_ = FileBytes(patch_);
    }
    WriteBytes(patch_, WithArchive(packed_, archive));
    return RunPatch();
  }

 private:
  std::string packed_;  // the patch program as packed, for RunWithArchive
};

const struct {
  const char* what;
  bool display;
} kSilentRuns[] = {{"with its dialog", true}, {"without a display", false}};

constexpr wchar_t kGoesOnWithoutTheDialog[] = L"the silent run goes on without it";

// The road of one run: the built-in neutral description, the install folder
// from the App Paths value, "QX-Folder" copied, nothing left behind; the
// record of a failed earlier run loses its detail.
TEST_F(PatchRunTest, SilentRunOfTheBuiltInDescriptionInstallsTheProduct) {
  AddProductPayload();
  Pack();
  PointAppPathsAt(install_ + L"\\");  // a trailing backslash is removed
  const std::wstring work = CommonTemplatesFolder() + L"\\AP1";
  for (const auto& how : kSilentRuns) {
    SCOPED_TRACE(how.what);
    EmptyInstallFolder();
    WriteBytes(dist_ + L"\\Patch.log",
               "[Log]\r\nErrorWord=old\r\nErrorCode=6\r\nErrorFile=C:\\old.dll\r\nErrorDetail=32: old\r\n");
    const ProgramResult run = RunSilently(how.display);

    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Record(L"ErrorWord"), L"Updated successfully.");
    EXPECT_EQ(Record(L"ErrorCode"), L"0");
    EXPECT_EQ(Record(L"ErrorFile"), L"NONE") << "no such key";
    EXPECT_EQ(Record(L"ErrorDetail"), L"NONE") << "no such key";
    ExpectProductInstalled();
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());

    EXPECT_THAT(run.traces, Contains(L"Vesk : ExportDataToExe 2, dwRtn = 0"));
    if (!how.display) {
      // Its trace lines come from Wine's log, which doubles backslashes.
      EXPECT_THAT(run.traces, Contains(HasSubstr(kGoesOnWithoutTheDialog)));
      continue;
    }
    EXPECT_THAT(run.traces, Not(Contains(HasSubstr(kGoesOnWithoutTheDialog))));
    EXPECT_THAT(run.traces, Contains(L"Vesk : InstallPath = " + install_));
    EXPECT_THAT(run.traces, Contains(L"Vesk : ExeFullPath = " + install_ + L"\\QXTideWatch.exe"));
    EXPECT_THAT(run.traces, Contains(L"Vesk : copy " + work + L"\\QX-Folder\\core.dll to " +
                                     install_ + L"\\core.dll"));
  }
}

// A second run of the same patch gives the same result and replaces the
// record of the run before it.
TEST_F(PatchRunTest, RunningTheSamePatchAgainGivesTheSameResult) {
  AddProductPayload();
  Pack();
  PointAppPathsAt(install_ + L"\\missing");
  EXPECT_EQ(RunPatch().exitCode, 3u);
  EXPECT_EQ(Record(L"ErrorCode"), L"3");

  PointAppPathsAt(install_);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(RunPatch().exitCode, 0u) << i;
    EXPECT_EQ(Record(L"ErrorWord"), L"Updated successfully.") << i;
    EXPECT_EQ(Record(L"ErrorCode"), L"0") << i;
    ExpectProductInstalled();
    EXPECT_THAT(TemplateLeftovers(), IsEmpty()) << i;
  }
}

TEST_F(PatchRunTest, MissingInstallFolderEndsWithThreeBeforeAnythingIsStopped) {
  AddProductPayload();
  // An install folder whose name selects the Halden stop list, but missing.
  Pack(IniText({"[Info]", "Path=" + std::string(install_.begin(), install_.end()) +
                                "\\QX-Halden", "IsReg=0", "FileName=QX-Halden.exe",
                "ZipName=AP1", "IsCheckVer=0", "Caption=Halden patch"}));
  ASSERT_TRUE(::CopyFileW(HelperProgram(L"start_recorder.exe").c_str(),
                          (dist_ + L"\\OrvLaunchKeeper.exe").c_str(), FALSE));
  const ProgramResult run = RunPatch();

  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_EQ(Record(L"ErrorWord"), L"Cann't find the software!");
  EXPECT_EQ(Record(L"ErrorCode"), L"3");
  EXPECT_THAT(StartedPrograms(), IsEmpty()) << "nothing is stopped";
  EXPECT_THAT(TemplateLeftovers(), IsEmpty()) << "nothing is exported";
  EXPECT_THAT(run.traces, Contains(L"Vesk : Cann't find the software!"));
}

// A file of the product held open by a running program fails the copy: no
// file of the payload is put in place, the files before it neither, the
// update is reported as failed with the file that could not be replaced and
// why, nothing is left in the Common Templates folder.
TEST_F(PatchRunTest, FileHeldOpenInTheInstallFolderFailsTheCopyWithSix) {
  AddPayload(L"QX-Folder\\a.dll", "new a");
  AddPayload(L"QX-Folder\\b.dll", "new b");
  AddPayload(L"QX-Folder\\c.dll", "new c");
  Pack();
  PointAppPathsAt(install_);
  for (const auto& how : kSilentRuns) {
    SCOPED_TRACE(how.what);
    EmptyInstallFolder();
    WriteBytes(install_ + L"\\b.dll", "old b");
    ProgramResult run;
    {
      UniqueFile held(::CreateFileW((install_ + L"\\b.dll").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(held.valid());
      run = RunSilently(how.display);
    }
    EXPECT_EQ(run.exitCode, 6u);
    EXPECT_EQ(Record(L"ErrorWord"), kFailureWord);
    EXPECT_EQ(Record(L"ErrorCode"), L"6");
    // What support needs beside the fixed text: which file, and why.
    EXPECT_EQ(Record(L"ErrorFile"), install_ + L"\\b.dll");
    EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(L"32: "));
    EXPECT_FALSE(Exists(install_ + L"\\a.dll"));
    EXPECT_EQ(FileBytes(install_ + L"\\b.dll"), "old b");
    EXPECT_FALSE(Exists(install_ + L"\\c.dll"));
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
    EXPECT_THAT(run.traces, Contains(L"Vesk : Copy QX-Folder"));
  }
}

// Programs of the run list, from the patch and from the install folder's
// tree, run in list order before and after the copy; the probe tells which
// side of the copy each ran on.
TEST_F(PatchRunTest, RunListProgramsRunBeforeAndAfterTheCopyInListOrder) {
  const std::string recorder = FileBytes(HelperProgram(L"start_recorder.exe"));
  ASSERT_FALSE(recorder.empty());
  AddPayload(L"QX-Folder\\probe.txt", "copied");
  AddPayload(L"PosRunExe\\0\\before.exe", recorder);
  AddPayload(L"PosRunExe\\2\\both.exe", recorder);
  WriteBytes(install_ + L"\\bin\\deep\\after.exe", recorder);
  WriteBytes(install_ + L"\\direct.exe", recorder);
  const std::string installA(install_.begin(), install_.end());
  Pack(IniText({"[Info]", "Path=" + installA, "IsReg=0", "FileName=QXTideWatch.exe",
                "ZipName=AP1", "IsCheckVer=0", "Caption=Run list",
                "[PosRun0]", "FilePos=before.exe", "FileSource=0", "Order=0",
                "[PosRun1]", "FilePos=after.exe", "FileSource=1", "Order=1",
                "[PosRun2]", "FilePos=both.exe", "FileSource=0", "Order=2",
                "[PosRun3]", "FilePos=direct.exe", "FileSource=1", "Order=0",
                "[PosRun5]", "FilePos=never.exe"}));
  ::SetEnvironmentVariableW(L"TESSARA_START_PROBE", (install_ + L"\\probe.txt").c_str());
  const ProgramResult run = RunPatch();

  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_THAT(StartedPrograms(),
              ElementsAre("before.exe probe=0", "both.exe probe=0", "direct.exe probe=0",
                          "after.exe probe=1", "both.exe probe=1"));
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
}

// When no program runs before the copy, none from the patch, the payload's
// files go straight to their places: a program of the install folder that
// runs after the copy finds none of them in the work folder. A program
// before the copy may use them there, so then they are unpacked first.
TEST_F(PatchRunTest, PayloadFilesSkipTheWorkFolderWhenNoProgramCanSeeThem) {
  const std::string recorder = FileBytes(HelperProgram(L"start_recorder.exe"));
  ASSERT_FALSE(recorder.empty());
  AddPayload(L"QX-Folder\\probe.txt", "copied");
  WriteBytes(install_ + L"\\after.exe", recorder);
  WriteBytes(install_ + L"\\before.exe", recorder);
  ::SetEnvironmentVariableW(L"TESSARA_START_PROBE",
                            (CommonTemplatesFolder() + L"\\AP1\\QX-Folder\\probe.txt").c_str());
  const std::string installA(install_.begin(), install_.end());
  std::vector<std::string> lines = {"[Info]", "Path=" + installA, "IsReg=0", "FileName=QXTideWatch.exe",
                                    "ZipName=AP1", "IsCheckVer=0", "Caption=Run list",
                                    "[PosRun0]", "FilePos=after.exe", "FileSource=1", "Order=1"};
  Pack(IniText(lines));
  EXPECT_EQ(RunPatch().exitCode, 0u);
  EXPECT_EQ(FileBytes(install_ + L"\\probe.txt"), "copied");
  EXPECT_THAT(StartedPrograms(), ElementsAre("after.exe probe=0"));

  lines.insert(lines.end(), {"[PosRun1]", "FilePos=before.exe", "FileSource=1", "Order=0"});
  Pack(IniText(lines));
  ::DeleteFileW((install_ + L"\\probe.txt").c_str());
  EXPECT_EQ(RunPatch().exitCode, 0u);
  EXPECT_EQ(FileBytes(install_ + L"\\probe.txt"), "copied");
  EXPECT_THAT(StartedPrograms(), ElementsAre("after.exe probe=0", "before.exe probe=1", "after.exe probe=1"));
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
}

TEST_F(PatchRunTest, ForWindowsFilesLandInTheWindowsFolder) {
  const std::wstring name = L"tessara-e2e-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
  const std::wstring landed = WindowsFolder() + L"\\" + name;
  AddPayload(L"For Windows\\" + name, "for windows");
  AddProductPayload();
  Pack();
  PointAppPathsAt(install_);
  const ProgramResult run = RunPatch();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(FileBytes(landed), "for windows");
  ExpectProductInstalled();
  RemoveTree(landed);
}

// A copy of the payload that cannot be written makes the export fail; an
// archive of the same name beside the program then serves, and stays.
// Without one the run is a failed update, never a silent success. (The
// program file itself is held by the run from its signature check on, so
// another reader of it no longer stops the export.)
TEST_F(PatchRunTest, FailedExportFallsBackToAnArchiveBesideTheProgram) {
  AddProductPayload();
  Pack();
  PointAppPathsAt(install_);
  const std::string archive = AppendedArchive(FileBytes(patch_));
  ASSERT_FALSE(archive.empty());
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "an archive beside" : "no archive beside");
    if (beside) WriteBytes(dist_ + L"\\AP1.zip", archive);
    ProgramResult run;
    {
      const UniqueFile held = HoldPayloadCopy();
      ASSERT_TRUE(held.valid());
      run = RunPatch();
    }
    RemoveTree(PayloadCopyPath());
    EXPECT_THAT(run.traces, Contains(L"Vesk : ExportDataToExe failed!"));
    if (!beside) {
      ExpectFailedUpdate(run, L"core.dll");
      // The export names the file it could not write.
      EXPECT_EQ(Record(L"ErrorFile"), PayloadCopyPath());
      EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(L"32: "));
      continue;
    }
    EXPECT_EQ(run.exitCode, 0u);
    ExpectProductInstalled();
    EXPECT_TRUE(FileBytes(dist_ + L"\\AP1.zip") == archive) << "the archive beside stays";
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
  }
}

// A damaged payload fails its checks while unpacking: a failed update, with
// nothing copied and nothing left behind, whichever method packed it.
TEST_F(PatchRunTest, DamagedPayloadIsAFailedUpdate) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
  AddPayload(L"QX-Folder\\big.txt", text);
  PointAppPathsAt(install_);
  for (const wchar_t* options : {L"--method deflate", L"--method zstd"}) {
    SCOPED_TRACE(options);
    packOptions_ = options;
    Pack();
    std::string program = FileBytes(patch_);
    const size_t offset = ArchiveOffset(program);
    ASSERT_NE(offset, std::string::npos);
    program[offset + (program.size() - 16 - offset) / 3] ^= 0x55;  // inside the compressed data
    WriteBytes(patch_, program);

    ExpectFailedUpdate(RunPatch(), L"big.txt");
  }
}

// Zstandard entries install byte for byte, through both ways a run unpacks:
// straight from the archive to the install folder, and through the work
// folder when a program of the run list runs from there.
TEST_F(PatchRunTest, ZstdPatchInstallsByteForByte) {
  AddProductPayload();
  const std::string mixed = MixedBytes(1 << 20);
  AddPayload(L"QX-Folder\\data\\mixed.bin", mixed);
  AddPayload(L"QX-Folder\\empty.txt", "");
  packOptions_ = L"--method zstd";
  PointAppPathsAt(install_);
  for (const bool throughWorkFolder : {false, true}) {
    SCOPED_TRACE(throughWorkFolder ? "through the work folder" : "straight to the install folder");
    if (throughWorkFolder) {
      // A program of the patch itself runs (after the copy) from the work folder.
      AddPayload(L"PosRunExe\\0\\recorder.exe", FileBytes(HelperProgram(L"start_recorder.exe")));
      const std::string installA(install_.begin(), install_.end());
      Pack(IniText({"[Info]", "Path=" + installA, "IsReg=0", "FileName=QXTideWatch.exe", "ZipName=AP1",
                    "IsCheckVer=0", "Caption=Zstd", "[PosRun0]", "FilePos=recorder.exe", "FileSource=0",
                    "Order=1"}));
    } else {
      Pack();
    }
    const ProgramResult run = RunPatch();
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Record(L"ErrorCode"), L"0");
    ExpectProductInstalled();
    EXPECT_TRUE(FileBytes(install_ + L"\\data\\mixed.bin") == mixed) << "mixed.bin";
    EXPECT_TRUE(Exists(install_ + L"\\empty.txt"));
    EXPECT_EQ(FileBytes(install_ + L"\\empty.txt"), "");
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
    if (throughWorkFolder) {
      EXPECT_THAT(StartedPrograms(), ElementsAre("recorder.exe"));
    }
    RemoveTree(install_);
    MakeFolders(install_);
  }
}

// The payload archive of a packed patch swapped for one made here: ZIP64
// records that carry every field where no limit needs them install like any
// archive; ZIP64 records that lie fail the unpacking like any damaged
// archive, with nothing copied and nothing left behind.
TEST_F(PatchRunTest, Zip64PayloadsInstallAndLyingOnesAreAFailedUpdate) {
  const std::string first = "first file\r\n";
  const std::string second(30000, 's');
  auto entries = [&](auto change) {
    TestZipEntry a{"AP1/QX-Folder/first.txt", first};
    TestZipEntry b{"AP1/QX-Folder/sub/second.bin", second};
    b.zip64Central = kZip64Size | kZip64Compressed | kZip64Offset | kZip64Disk;
    b.zip64Local = true;
    change(b);
    return std::vector<TestZipEntry>{a, b};
  };
  TestZipEnd zip64End;
  zip64End.zip64 = true;
  TestZipEnd locatorOutside = zip64End;
  locatorOutside.locatorDelta = 1 << 20;
  const struct {
    const char* what;
    std::string archive;
    bool installs;
  } cases[] = {
      {"every ZIP64 record and field", BuildTestZip(entries([](TestZipEntry&) {}), zip64End), true},
      {"local size against the central one",
       BuildTestZip(entries([](TestZipEntry& b) { b.localSizeDelta = 1; }), zip64End), false},
      {"ZIP64 block too short", BuildTestZip(entries([](TestZipEntry& b) { b.zip64Cut = 2; }), zip64End), false},
      {"locator outside the file", BuildTestZip(entries([](TestZipEntry&) {}), locatorOutside), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult run = RunWithArchive(c.archive);
    EXPECT_EQ(run.exitCode, c.installs ? 0u : 6u);
    EXPECT_EQ(Record(L"ErrorCode"), c.installs ? L"0" : L"6");
    EXPECT_EQ(FileBytes(install_ + L"\\first.txt"), c.installs ? first : "");
    EXPECT_TRUE(FileBytes(install_ + L"\\sub\\second.bin") == (c.installs ? second : ""));
    EXPECT_THAT(TemplateLeftovers(), IsEmpty());
    ::DeleteFileW((install_ + L"\\first.txt").c_str());
    ::DeleteFileW((install_ + L"\\sub\\second.bin").c_str());
  }
}

// The names in a folder, sorted (FindFirstFileW's order under Wine).
std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find.get(), &found));
  return names;
}

// An entry that the unpacking refuses fails the run wherever it lies, and
// whichever way the run installs (straight from the archive, or through the
// work folder when a program of the run list runs before the copy): code 6,
// the record naming the entry and the cause, no file of the payload
// installed (not even the entries before it), nothing written outside the
// work area, nothing left behind. A patch made for a newer reader (an
// unknown method) is one such payload. A path that climbs out of its folder
// was once declined, the entries before it installed and the run reported
// "Updated successfully.": a half-patched product that claimed to be whole.
TEST_F(PatchRunTest, EntryThatTheUnpackingRefusesIsAFailedUpdate) {
  const TestZipEntry first{"AP1/QX-Folder/first.txt", "first file\r\n"};
  TestZipEntry unknown{"AP1/QX-Folder/sub/newer.bin", std::string(3000, 'n')};
  unknown.method = 12;
  const TestZipEntry climbs{"AP1/QX-Folder/../../../climbed.txt", "out"};
  TestZipEntry badTime{"AP1/QX-Folder/sub/when.txt", "when"};
  badTime.dosDate = 0x59A1;  // month 13
  const TestZipEntry device{"AP1/QX-Folder/CON", "device"};  // as Wine and Windows before 11 read it
  const TestZipEntry last{"AP1/QX-Folder/last.txt", "last file\r\n"};
  const std::wstring unknownCause =
      L"entry \"AP1/QX-Folder/sub/newer.bin\": uses compression method 12, which the unpacking does not take";
  const struct {
    const char* what;
    std::vector<TestZipEntry> entries;
    std::wstring detail;
  } cases[] = {
      {"an unknown method, the first entry", {unknown, first, last}, unknownCause},
      {"an unknown method behind a file", {first, unknown, last}, unknownCause},
      {"an unknown method, the last entry", {first, last, unknown}, unknownCause},
      {"a path that climbs out", {first, climbs, last},
       L"entry \"AP1/QX-Folder/../../../climbed.txt\": climbs out of its folder"},
      {"a time that Windows cannot take", {first, badTime, last},
       L"entry \"AP1/QX-Folder/sub/when.txt\": has a modification time that Windows cannot take"},
      {"a device name", {first, device, last},
       L"entry \"AP1/QX-Folder/CON\": lies outside its folder by Windows' own path rules"},
  };
  AddPayload(L"QX-Folder\\placeholder.txt", "replaced below");
  const std::string installA(install_.begin(), install_.end());
  const std::string throughWorkFolder =
      IniText({"[Info]", "Path=" + installA, "IsReg=0", "FileName=QXTideWatch.exe", "ZipName=AP1", "IsCheckVer=0",
               "Caption=Refused", "[PosRun0]", "FilePos=recorder.exe", "FileSource=0", "Order=0"});
  PointAppPathsAt(install_);
  const std::wstring templates = CommonTemplatesFolder();
  const std::wstring climbedTo = templates + L"\\..\\climbed.txt";
  for (const bool held : {true, false}) {
    held ? Pack() : Pack(throughWorkFolder);
    const std::string packed = FileBytes(patch_);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (held ? ", held in the archive" : ", through the work folder"));
      WriteBytes(patch_, WithArchive(packed, BuildTestZip(c.entries)));
      const std::vector<std::wstring> templatesBefore = Names(templates);
      const ProgramResult run = RunPatch();
      ExpectFailedUpdate(run, L"first.txt");
      EXPECT_EQ(Record(L"ErrorDetail"), c.detail);
      EXPECT_EQ(Record(L"ErrorFile"), L"NONE");
      EXPECT_THAT(Names(install_), IsEmpty()) << "no file of the payload installed";
      EXPECT_EQ(Names(templates), templatesBefore) << "nothing left beside the work folder";
      EXPECT_FALSE(Exists(climbedTo));
      EXPECT_THAT(StartedPrograms(), IsEmpty()) << "no program of the run list ran";
    }
  }
}

// The machine's own name for the Common Templates folder, as the shell reads
// it for a program of this one's bitness, pointed elsewhere for as long as
// this lives (the tests that use the folder run one at a time).
class CommonTemplatesNamedAs {
 public:
  explicit CommonTemplatesNamedAs(const std::wstring& folder) {
    ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_);
    wchar_t old[MAX_PATH * 2] = {};
    DWORD bytes = sizeof old;
    had_ = key_ != nullptr && ::RegGetValueW(key_, nullptr, kValue, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                                             old, &bytes) == ERROR_SUCCESS;
    old_ = old;
    named_ = Set(folder);
  }
  ~CommonTemplatesNamedAs() {
    if (had_) Set(old_);
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  CommonTemplatesNamedAs(const CommonTemplatesNamedAs&) = delete;
  CommonTemplatesNamedAs& operator=(const CommonTemplatesNamedAs&) = delete;
  bool named() const { return had_ && named_; }

 private:
  bool Set(const std::wstring& value) const {
    return ::RegSetValueExW(key_, kValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr wchar_t kValue[] = L"Common Templates";
  HKEY key_ = nullptr;
  bool had_ = false;
  bool named_ = false;
  std::wstring old_;
};

// When the shell cannot say where the Common Templates folder is (here: the
// machine names one that is not there, so the lookup fails for real), the
// run has no place to work in. It fails with code 6 and says why, and
// writes or deletes nothing: not where the machine points, not where an
// empty answer would have put the work folder (the drive's root, or the
// current folder), not in the real Common Templates folder, not in the
// product. (The failed lookup was once not looked at: the run went on with
// whatever the buffer held, and an empty answer made the cleanup delete
// "\AP1" on the drive's root.)
TEST_F(PatchRunTest, CommonTemplatesFolderThatCannotBeFoundFailsTheRunAndTouchesNothing) {
  AddProductPayload();
  Pack();
  PointAppPathsAt(install_);
  const std::wstring templates = CommonTemplatesFolder();
  // Leftovers of an earlier run, in every place a lost folder could lead to.
  const std::vector<std::wstring> kept = {templates + L"\\AP1\\QX-Folder\\kept.txt", templates + L"\\AP1.zip",
                                          templates + L"\\info.ini",       dist_ + L"\\AP1\\kept.txt",
                                          dist_ + L"\\AP1.zip",            dist_ + L"\\info.ini",
                                          install_ + L"\\core.dll"};
  for (const std::wstring& path : kept) WriteBytes(path, "kept");
  const std::wstring missing = work_ / L"missing\\Templates";
  ProgramResult run;
  {
    CommonTemplatesNamedAs lost(missing);
    ASSERT_TRUE(lost.named());
    ASSERT_EQ(CommonTemplatesFolder(), L"") << "the lookup must fail in this process too";
    run = RunPatch();
  }
  ASSERT_EQ(CommonTemplatesFolder(), templates) << "the machine's name is back";
  EXPECT_EQ(run.exitCode, 6u);
  EXPECT_EQ(Record(L"ErrorWord"), kFailureWord);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_EQ(Record(L"ErrorDetail"), L"the Common Templates folder cannot be found");
  EXPECT_EQ(Record(L"ErrorFile"), L"NONE");
  for (const std::wstring& path : kept) EXPECT_EQ(FileBytes(path), "kept") << std::string(path.begin(), path.end());
  EXPECT_FALSE(Exists(work_ / L"missing"));
  EXPECT_THAT(Names(install_), ElementsAre(L"core.dll"));
}

// A description that cannot be written is never read. Here an older
// info.ini is held open by another program that lets others read it but not
// change or delete it: the export fails, and the run ends with code 6 naming
// the file, instead of reading the older description (which would send this
// patch to another product's folder).
TEST_F(PatchRunTest, DescriptionThatCannotBeWrittenFailsTheRunAndNoOlderOneIsRead) {
  AddProductPayload();
  Pack();
  PointAppPathsAt(install_);
  TempDir elsewhere;
  const std::string elsewhereA(elsewhere.path().begin(), elsewhere.path().end());
  const std::wstring info = CommonTemplatesFolder() + L"\\info.ini";
  WriteBytes(info, IniText({"[Info]", "Path=" + elsewhereA, "IsReg=0", "FileName=Other.exe", "ZipName=AP1",
                            "IsCheckVer=0", "Caption=Older"}));
  UniqueFile holder(::CreateFileW(info.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.valid());
  const ProgramResult run = RunPatch();
  holder.reset();
  EXPECT_EQ(run.exitCode, 6u);
  EXPECT_EQ(Record(L"ErrorWord"), kFailureWord);
  EXPECT_EQ(Record(L"ErrorCode"), L"6");
  EXPECT_FALSE(Exists(install_ + L"\\core.dll"));
  EXPECT_THAT(TemplateLeftovers(), ElementsAre(L"info.ini")) << "only the file the run could not replace";
  EXPECT_EQ(Record(L"ErrorFile"), info);
  EXPECT_THAT(Record(L"ErrorDetail"), StartsWith(L"32: "));
  EXPECT_THAT(Names(elsewhere.path()), IsEmpty()) << "the older description was not followed";
}

// The install-path dialog needs a window of its own: where none can be
// made, the run ends as if the user had cancelled it.
TEST_F(PatchRunTest, SilentRunWithoutADisplayThatMustAskEndsAsACancelledDialog) {
  AddProductPayload();
  Pack(IniText({"[Info]", "Path=?", "IsReg=0", "FileName=QXTideWatch.exe", "ZipName=AP1", "IsCheckVer=0",
                "Caption=Ask"}));
  const ProgramResult run = RunPatchWithoutDisplay();
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_EQ(Record(L"ErrorWord"), L"Cann't find the software!");
  EXPECT_EQ(Record(L"ErrorCode"), L"3");
  EXPECT_FALSE(Exists(install_ + L"\\core.dll"));
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
}

// A run that is not silent has nobody to tell but the user: without its
// window it does nothing, ends with the status it always had, and says why
// on the debugger output.
TEST_F(PatchRunTest, InteractiveRunWithoutADisplayDoesNothingAndSaysWhy) {
  AddProductPayload();
  Pack();
  PointAppPathsAt(install_);
  const ProgramResult run = RunPatchWithoutDisplay(false);
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_FALSE(Exists(dist_ + L"\\Patch.log"));
  EXPECT_FALSE(Exists(install_ + L"\\core.dll"));
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
  EXPECT_THAT(run.traces, Contains(HasSubstr(L"the progress dialog could not be created")));
}

}  // namespace

/*
 * Wraps the pack tool and the patch program as child processes, so that a test reads results only
 * from files, exit status and trace lines. SetUp lays out the folders below work_, AddPayload
 * fills payload_, and Pack turns that into patch_, which the run methods need. Record,
 * StartedPrograms and TemplateLeftovers then read what a run left. The Common Templates folder,
 * the registry and the environment lie outside work_, so SetUp and TearDown handle them by hand.
 */
#include "tests/e2e/patch_fixture.h"

#include <windows.h>

#include "app/special_folders.h"
#include "tests/support/files.h"
#include "tests/support/host_command.h"
#include "update/description.h"

namespace {
const wchar_t kAppPathsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QXTideWatch.exe";
}

// The header's extern declaration gives this const external linkage, which lets other test files
// compare ErrorWord with it.
const wchar_t kFailureWord[] =
    L"Unable to update Patch.exe. Please close all Quorvex programs and install the update again.";

// The last line gets its CR LF too: {"[Info]", "IsReg=0"} gives "[Info]\r\nIsReg=0\r\n". An empty
// list gives an empty text, which Pack takes as no description at all.
std::string IniText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::wstring PatchFixture::HelperProgram(const std::wstring& name) {
  return ThisProgramFolder() + L"\\" + name;
}

std::string PatchFixture::FileBytes(const std::wstring& path) { return ReadBytes(path); }

void PatchFixture::SetUp() {
  payload_ = work_ / L"payload";
  dist_ = work_ / L"dist";
  install_ = work_ / L"install";
  MakeFolders(payload_);
  MakeFolders(dist_);
  MakeFolders(install_);
  // This folder is shared by the whole machine, so leftovers of an earlier run would otherwise
  // show up in TemplateLeftovers.
  CleanTemplates();
  ::SetEnvironmentVariableW(L"TESSARA_START_LOG", (work_ / L"started.txt").c_str());
}

void PatchFixture::TearDown() {
  ::SetEnvironmentVariableW(L"TESSARA_START_LOG", nullptr);
  ::SetEnvironmentVariableW(L"TESSARA_START_PROBE", nullptr);
  // A test that calls PointAppPathsAt twice has the same key here twice, so the second deletion
  // finds it already gone.
  for (const auto& key : keys_) DeleteMachineTree(key.first, key.second);
  CleanTemplates();
}

void PatchFixture::CleanTemplates() const {
  const std::wstring templates = CommonTemplatesFolder();
  // Keep these names in step with TemplateLeftovers, which looks for the same three.
  for (const wchar_t* name : {L"AP1", L"AP1.zip", L"info.ini"}) RemoveTree(templates + L"\\" + name);
}

void PatchFixture::AddPayload(const std::wstring& relativePath, const std::string& bytes) {
  WriteBytes(payload_ + L"\\" + relativePath, bytes);
}

// May be called again within a test: it packs whatever payload_ holds by then and writes to the
// same Patch.exe path. A failed pack is recorded as a test failure, but the path is still returned
// and the test goes on.
std::wstring PatchFixture::Pack(const std::string& neutral, const std::string& zh) {
  std::wstring command = Quoted(std::wstring(TESSARA_BUILD_DIR) + L"\\tools\\pack\\tessara-pack.exe") +
                         L" --stub " + Quoted(std::wstring(TESSARA_BUILD_DIR) + L"\\app\\Tessara.exe") +
                         L" --payload " + Quoted(payload_) + L" --zip-name AP1";
  // Added without quotes, so that "--method zstd" arrives as two arguments.
  if (!packOptions_.empty()) command += L" " + packOptions_;
  if (!neutral.empty()) {
    WriteBytes(work_ / L"neutral.ini", neutral);
    command += L" --description-neutral " + Quoted(work_ / L"neutral.ini");
  }
  if (!zh.empty()) {
    WriteBytes(work_ / L"zh.ini", zh);
    command += L" --description-1028 " + Quoted(work_ / L"zh.ini");
  }
  if (!packBase_.empty()) command += L" --base " + Quoted(packBase_);
  patch_ = dist_ + L"\\Patch.exe";
  command += L" --out " + Quoted(patch_);
  EXPECT_EQ(RunAndCapture(command, &packOutput_), 0) << "tessara-pack failed:\n" << packOutput_;
  return patch_;
}

ProgramResult PatchFixture::RunPatch(bool silent) {
  ProgramOptions options;
  options.currentDirectory = dist_;
  options.collectTraces = true;
  return RunProgram(Quoted(patch_) + (silent ? L" /s" : L""), options);
}

ProgramResult PatchFixture::RunPatchKilled(const std::function<int(const std::wstring&)>& killAfterTrace) {
  ProgramOptions options;
  options.currentDirectory = dist_;
  options.collectTraces = true;
  options.killAfterTrace = killAfterTrace;
  return RunProgram(Quoted(patch_) + L" /s", options);
}

ProgramResult PatchFixture::RunPatchWithoutDisplay(bool silent, const std::string& hostSetup) {
  // Wine takes a program's display from the host's environment, not from the
  // Windows one: the program is started from the host, in this prefix (the
  // host command inherits it), with a display that no server answers. Its
  // trace lines come from Wine's log of debugger output.
  ProgramResult result;
  const std::string dist = HostPath(dist_);
  // Narrows character by character, which keeps the path intact only while it is ASCII.
  const std::string patch(patch_.begin(), patch_.end());
  if (dist.empty()) return result;
  // The exit status is saved before grep and rm run, since each would overwrite $?. Status 125 is
  // kept for a failed cd and is read below as "not started".
  const std::string script =
      "cd " + ShellQuoted(dist) + " || exit 125\n" + hostSetup + "\n"
      "DISPLAY=:4999 WINEDEBUG=-all,warn+debugstr,warn+seh \"${WINELOADER:-wine}\" " + ShellQuoted(patch) +
      (silent ? " /s" : "") + " 2>wine-log.txt\n"
      "status=$?\n"
      "grep -a 'warn:seh:OutputDebugString' wine-log.txt; rm -f wine-log.txt\n"
      "exit $status\n";
  std::string output;
  const int status = RunHostScript(script, &output);
  result.started = status >= 0 && status != 125;
  result.exitCode = static_cast<unsigned long>(status);
  // Lines such as: 0110:warn:seh:OutputDebugStringA "Vesk : ..."
  size_t start = 0;
  // Takes only lines that end in a newline; an unfinished last line is dropped.
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = output.substr(start, end - start);
    // Searching from both ends keeps quotes inside the message: from "a "b" c" in outer quotes
    // comes a "b" c. A line with a single quote has close equal to open and is skipped.
    const size_t open = line.find('"'), close = line.rfind('"');
    if (open != std::string::npos && close > open) {
      const std::string text = line.substr(open + 1, close - open - 1);
      result.traces.emplace_back(text.begin(), text.end());
    }
  }
  return result;
}

void PatchFixture::PointAppPathsAt(const std::wstring& folder) {
  // Noted before the write, so that TearDown removes the key even when the assertion below ends
  // this method early.
  keys_.emplace_back(KEY_WOW64_64KEY, kAppPathsKey);
  ASSERT_TRUE(WriteMachineString(KEY_WOW64_64KEY, kAppPathsKey, L"Path", folder));
}

std::wstring PatchFixture::Record(const wchar_t* key) const {
  return ReadProfileText(dist_ + L"\\Patch.log", L"Log", key);
}

// The log lasts for the whole test, so after two runs the list holds the programs of both, in the
// order they were logged.
std::vector<std::string> PatchFixture::StartedPrograms() const {
  std::vector<std::string> lines;
  const std::string text = ReadBytes(work_ / L"started.txt");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::wstring PatchFixture::PayloadCopyPath() const { return CommonTemplatesFolder() + L"\\AP1.zip"; }

UniqueFile PatchFixture::HoldPayloadCopy() const {
  // CREATE_ALWAYS empties a file that is already there, and the zero share mode makes other opens
  // fail with error 32.
  return UniqueFile(::CreateFileW(PayloadCopyPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::vector<std::wstring> PatchFixture::TemplateLeftovers() const {
  std::vector<std::wstring> left;
  const std::wstring templates = CommonTemplatesFolder();
  // Results follow the order of this list, not that of the folder, so tests can compare them with
  // ElementsAre.
  for (const wchar_t* name : {L"AP1", L"AP1.zip", L"info.ini"})
    if (Exists(templates + L"\\" + name)) left.push_back(name);
  return left;
}

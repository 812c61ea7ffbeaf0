// A version.dll or wintrust.dll planted beside the patch program must not be
// loaded, while a program that imports or loads them the plain way does load
// them (so the test can fail). Wine prefers its built-in DLLs; "version=n,b"
// and "wintrust=n,b" make it search for these the way Windows does.

#include <windows.h>

#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/app/patch_program.h"
#include "tests/app/watched_program.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_signer.h"

namespace {

const wchar_t kMarker[] = L"version-dll-loaded.txt";
const wchar_t kWintrustMarker[] = L"wintrust-dll-loaded.txt";

// Wine reads the overrides from the environment each program starts with,
// so ctest sets them for this whole test program (see CMakeLists.txt).
void ExpectDllSearchLikeWindows() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return;  // Windows itself
  wchar_t overrides[512] = {};
  ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
  for (const wchar_t* dll : {L"version", L"wintrust"}) {
    ASSERT_TRUE(Contains(overrides, std::wstring(dll) + L"=n,b"))
        << "run with WINEDLLOVERRIDES=\"version=n,b;wintrust=n,b\" so that Wine loads a DLL beside the program";
  }
}

// Puts the announcing DLL of that name (version.dll, wintrust.dll) into folder.
void PlantBeside(const std::wstring& folder, const wchar_t* dll = L"version.dll") {
  ASSERT_TRUE(::CopyFileW((ThisProgramFolder() + L"\\" + dll).c_str(), JoinPath(folder, dll).c_str(), FALSE));
}

// A program that imports version.dll plainly, and one that loads
// wintrust.dll by name, each load the DLL planted beside them.
TEST(DllPlantingTest, ControlProgramsLoadThePlantedDlls) {
  ExpectDllSearchLikeWindows();
  const struct {
    const wchar_t* control;
    const wchar_t* tail;
    const wchar_t* dll;
    const wchar_t* marker;
  } cases[] = {
      {L"version_import_control.exe", L"", L"version.dll", kMarker},
      {L"load_by_name_control.exe", L"wintrust.dll", L"wintrust.dll", kWintrustMarker},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::wstring program = dir / L"control.exe";
    ASSERT_TRUE(::CopyFileW((ThisProgramFolder() + L"\\" + c.control).c_str(), program.c_str(), FALSE));
    PlantBeside(dir.path(), c.dll);
    WatchedProgram run(program, c.tail);
    EXPECT_EQ(run.WaitForExit(20000), 0) << c.dll;
    EXPECT_TRUE(Exists(dir / c.marker)) << c.dll;
  }
}

// The run goes as far as the version gate where the build allows: the
// description names the folder itself and asks for a version check.
TEST(DllPlantingTest, PatchProgramDoesNotLoadThePlantedDll) {
  ExpectDllSearchLikeWindows();
  TempDir dir;
  const std::wstring program = CopyPatchProgram(dir.path());
  std::string folder(dir.path().begin(), dir.path().end());  // ASCII temp path
  ASSERT_TRUE(PlantDescription(program, "[Info]\r\nPath=" + folder +
                                            "\r\nIsReg=0\r\nFileName=Patch.exe\r\nZipName=AP1\r\n"
                                            "IsCheckVer=1\r\nCheckVersion=9.9.9.9\r\n"
                                            "Caption=Planted DLL\r\n"));
  PlantBeside(dir.path());
  WatchedProgram run(program, L"/s");
  EXPECT_NE(run.WaitForExit(20000), -1);
  EXPECT_FALSE(Exists(dir / kMarker));
}

// A signed patch program checks its signature with wintrust.dll first
// thing: the system's, never one beside it. The check's answer shows which
// ran: the planted one exports nothing that it needs.
TEST(DllPlantingTest, SignedPatchProgramDoesNotLoadAPlantedWintrust) {
  ExpectDllSearchLikeWindows();
  TestSigner signer;
  ASSERT_EQ(signer.problem(), "");
  TempDir dir;
  const std::wstring program = CopyPatchProgram(dir.path());
  std::string folder(dir.path().begin(), dir.path().end());  // ASCII temp path
  ASSERT_TRUE(PlantDescription(program, "[Info]\r\nPath=" + folder +
                                            "\r\nIsReg=0\r\nFileName=Patch.exe\r\nZipName=AP1\r\n"
                                            "IsCheckVer=0\r\nCaption=Planted DLL\r\n"));
  ASSERT_TRUE(AppendPayload(program, SamplePayload()));
  std::string output;
  ASSERT_TRUE(signer.Sign(program, &output)) << output;
  PlantBeside(dir.path(), L"wintrust.dll");
  WatchedProgram run(program, L"/s");
  const long status = run.WaitForExit(60000);
  EXPECT_NE(status, -1) << run.State();
  EXPECT_FALSE(IsCrashExitCode(static_cast<unsigned long>(status))) << status;
  EXPECT_FALSE(Exists(dir / kWintrustMarker));
  EXPECT_EQ(ReadIni(dir / L"Patch.log", L"Log", L"ErrorDetail").find(L"the signature"), std::wstring::npos)
      << "the system's wintrust.dll found the signature to match";
}

}  // namespace

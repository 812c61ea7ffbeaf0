// A version.dll planted beside the patch program must not be loaded, while a
// program that imports version.dll the plain way does load it (so the test
// can fail). Wine prefers its built-in DLLs; "version=n,b" makes it search
// for this one the way Windows does.

#include <windows.h>

#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/app/patch_program.h"
#include "tests/app/watched_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

const wchar_t kMarker[] = L"version-dll-loaded.txt";

// Wine reads the overrides from the environment each program starts with,
// so ctest sets them for this whole test program (see CMakeLists.txt).
void ExpectDllSearchLikeWindows() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return;  // Windows itself
  wchar_t overrides[512] = {};
  ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 512);
  ASSERT_TRUE(Contains(overrides, L"version=n,b"))
      << "run with WINEDLLOVERRIDES=\"version=n,b\" so that Wine loads a version.dll beside the program";
}

// Puts the announcing version.dll into folder.
void PlantBeside(const std::wstring& folder) {
  ASSERT_TRUE(::CopyFileW((ThisProgramFolder() + L"\\version.dll").c_str(),
                          JoinPath(folder, L"version.dll").c_str(), FALSE));
}

TEST(DllPlantingTest, ControlProgramLoadsThePlantedDll) {
  ExpectDllSearchLikeWindows();
  TempDir dir;
  const std::wstring program = dir / L"control.exe";
  ASSERT_TRUE(::CopyFileW((ThisProgramFolder() + L"\\version_import_control.exe").c_str(),
                          program.c_str(), FALSE));
  PlantBeside(dir.path());
  WatchedProgram run(program, L"");
  EXPECT_EQ(run.WaitForExit(20000), 0);
  EXPECT_TRUE(Exists(dir / kMarker));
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

}  // namespace

// The description variant of user-interface language 1028: the install
// folder from another INI file, the Halden stop list and the version gate.
// Runs as its own test entry with LC_ALL=zh_TW.UTF-8, which gives Wine's
// processes the user-interface language 1028.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/patch_fixture.h"
#include "tests/support/files.h"

namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

const wchar_t kForeignIni[] = L"C:\\Windows\\OrvInstaller.ini";

class Language1028Test : public PatchFixture {
 protected:
  void SetUp() override {
    if (::GetUserDefaultUILanguage() != 1028) GTEST_SKIP() << "needs user-interface language 1028";
    PatchFixture::SetUp();
    halden_ = work_ / L"QX-Halden";
    MakeFolders(halden_);
    ASSERT_TRUE(::WritePrivateProfileStringW(L"QX-Halden", L"Path", halden_.c_str(), kForeignIni));
    ASSERT_TRUE(::CopyFileW(HelperProgram(L"start_recorder.exe").c_str(),
                            (dist_ + L"\\OrvLaunchKeeper.exe").c_str(), FALSE));
    AddPayload(L"QX-Folder\\halden.dll", "halden");
    Pack();  // the built-in descriptions
  }
  void TearDown() override {
    if (halden_.empty()) return;
    ::DeleteFileW(kForeignIni);
    PatchFixture::TearDown();
  }
  void InstallProduct(const wchar_t* versionedProgram) {
    ASSERT_TRUE(::CopyFileW(HelperProgram(versionedProgram).c_str(),
                            (halden_ + L"\\QX-Halden.exe").c_str(), FALSE));
  }

  std::wstring halden_;
};

TEST_F(Language1028Test, AcceptedVersionIsPatchedAfterTheHaldenProgramsWereStopped) {
  InstallProduct(L"product_16_11_0_5.exe");
  const ProgramResult run = RunPatch();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record(L"ErrorCode"), L"0");
  EXPECT_EQ(FileBytes(halden_ + L"\\halden.dll"), "halden");
  EXPECT_THAT(run.traces, Contains(L"Vesk : InstallFile = C:\\Windows\\OrvInstaller.ini"));
  // The stop list's first command starts the agent program by the command
  // interpreter's search (the current folder first). Its taskkill lines carry
  // /T, which Wine's taskkill rejects, so under Wine they end nothing.
  EXPECT_THAT(StartedPrograms(), Contains("OrvLaunchKeeper.exe -K"));
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
}

TEST_F(Language1028Test, RefusedVersionEndsWithFiveAndTheWholeAcceptedText) {
  InstallProduct(L"product_15_11_1_3.exe");
  const ProgramResult run = RunPatch();
  EXPECT_EQ(run.exitCode, 5u);
  EXPECT_EQ(Record(L"ErrorWord"),
            L"Unable to update the software. This patch is only compatible with V15.11.1.0 or 16.11 .");
  EXPECT_EQ(Record(L"ErrorCode"), L"5");
  EXPECT_THAT(StartedPrograms(), Contains("OrvLaunchKeeper.exe -K")) << "stopped before the gate";
  EXPECT_FALSE(Exists(halden_ + L"\\halden.dll"));
  EXPECT_THAT(TemplateLeftovers(), IsEmpty());
}

}  // namespace

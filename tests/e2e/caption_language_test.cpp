// A description written in UTF-8 with Chinese text, packed by the pack tool
// and run: the message box of a refused run carries the caption as written,
// in a Western locale and in a Taiwanese one (LC_ALL=zh_TW.UTF-8, code page
// 950, user-interface language 1028), where the 1028 variant is the one read.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/app/watched_program.h"
#include "tests/e2e/patch_fixture.h"
#include "tests/support/files.h"

namespace {

constexpr DWORD kWait = 60000;

// "潮汐 Watch" and "潮汐監看" in UTF-8, as an author's editor saves them.
const char kNeutralCaption[] = "\xE6\xBD\xAE\xE6\xB1\x90 Watch";
const char k1028Caption[] = "\xE6\xBD\xAE\xE6\xB1\x90\xE7\x9B\xA3\xE7\x9C\x8B";
const wchar_t kNeutralCaptionW[] = L"\u6F6E\u6C50 Watch";
const wchar_t k1028CaptionW[] = L"\u6F6E\u6C50\u76E3\u770B";

// No such install folder: every run is refused with code 3.
std::string Description(const char* caption) {
  return IniText({"[Info]", std::string("Caption=") + caption, "Path=C:\\No Such Tide", "FileName=Tide.exe",
                  "IsCheckVer=0", "ZipName=AP1"});
}

class CaptionLanguageTest : public PatchFixture {
 protected:
  void SetUp() override {
    const char* expected = std::getenv("TESSARA_EXPECT_UI_LANGUAGE");
    if (expected != nullptr) {
      ASSERT_EQ(::GetUserDefaultUILanguage(), std::strtoul(expected, nullptr, 10));
    }
    PatchFixture::SetUp();
    AddPayload(L"QX-Folder\\a.dll", "dll");
    Pack(Description(kNeutralCaption), Description(k1028Caption));
  }
  static std::wstring ExpectedCaption() {
    return ::GetUserDefaultUILanguage() == 1028 ? k1028CaptionW : kNeutralCaptionW;
  }
};

TEST_F(CaptionLanguageTest, RefusedRunShowsTheCaptionAsWritten) {
  WatchedProgram run(patch_, L"");
  ASSERT_TRUE(run.started());
  const HWND box = run.WaitForDialog(IsMessageBox, kWait);
  ASSERT_NE(box, nullptr) << run.State();
  EXPECT_EQ(WindowText(box), ExpectedCaption());
  EXPECT_EQ(ItemText(box, 0xFFFF), L"Cann't find the software!");
  ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  EXPECT_EQ(run.WaitForExit(kWait), 3);
}

TEST_F(CaptionLanguageTest, SilentRunRecordsTheRefusal) {
  const ProgramResult run = RunPatch();
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_EQ(Record(L"ErrorWord"), L"Cann't find the software!");
  EXPECT_EQ(Record(L"ErrorCode"), L"3");
  EXPECT_TRUE(TemplateLeftovers().empty());
}

}  // namespace

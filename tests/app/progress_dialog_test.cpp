// The real program, driven from outside as a user or a calling installer
// would: its progress dialog, message boxes, silent mode and exit status.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "app/special_folders.h"
#include "update/description.h"

#include "tests/app/patch_program.h"
#include "tests/app/watched_program.h"
#include "tests/app/screenshot_point.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

const wchar_t kCaption[] = L"QX-QX-Tide Watch_V1.4.0.5";  // of the neutral description
const wchar_t kNotFound[] = L"Cann't find the software!";
constexpr DWORD kWait = 20000;

int ProgressPos(HWND dialog) {
  return static_cast<int>(::SendDlgItemMessageW(dialog, 1000, PBM_GETPOS, 0, 0));
}
int ProgressLow(HWND dialog) {
  return static_cast<int>(::SendDlgItemMessageW(dialog, 1000, PBM_GETRANGE, TRUE, 0));
}
int ProgressHigh(HWND dialog) {
  return static_cast<int>(::SendDlgItemMessageW(dialog, 1000, PBM_GETRANGE, FALSE, 0));
}
bool OkVisible(HWND dialog) { return ::IsWindowVisible(::GetDlgItem(dialog, 1002)) != FALSE; }

void PressKey(HWND window, WPARAM key) {
  ::PostMessageW(window, WM_KEYDOWN, key, 1);
  ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}
void PressEnterAndEscape(HWND window) {
  PressKey(window, VK_RETURN);
  PressKey(window, VK_ESCAPE);
}
void Click(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UnregisterProduct();
    ::DeleteFileW(DescriptionFilePath(CommonTemplatesFolder()).c_str());
    program_ = CopyPatchProgram(dir_.path());
  }
  void TearDown() override { UnregisterProduct(); }

  std::wstring LogPath() const { return dir_ / L"Patch.log"; }
  std::wstring LogValue(const wchar_t* key) const { return ReadIni(LogPath(), L"Log", key); }

  // Waits for the end while watching for message boxes.
  long WaitForExitWatchingBoxes(WatchedProgram& run, bool& sawBox) {
    sawBox = false;
    WaitUntil(
        [&] {
          sawBox = sawBox || run.CountDialogs(IsMessageBox) > 0;
          return !run.Running();
        },
        kWait);
    return run.WaitForExit(kWait);
  }

  TempDir dir_;
  std::wstring program_;
};

// Only the exact tail "/s" is silent: every other run shows the dialog at its
// template size and reports in a message box owned by it.
TEST_F(ProgressDialogTest, InteractiveRunReportsInMessageBoxThenClosesItself) {
  for (const wchar_t* tail : {L"", L"/S", L"/s ", L"-s", L"/s x"}) {
    SCOPED_TRACE(std::wstring(L"tail [") + tail + L"]");
    WatchedProgram run(program_, tail);
    ASSERT_TRUE(run.started());
    const HWND dialog = run.WaitForDialog(IsProgressDialog, kWait);
    const HWND box = run.WaitForDialog(IsMessageBox, kWait);
    ASSERT_NE(dialog, nullptr) << run.State();
    ASSERT_NE(box, nullptr);

    EXPECT_GT(WindowSize(dialog).cx, 100);
    EXPECT_GT(WindowSize(dialog).cy, 50);
    EXPECT_EQ(ItemText(box, 0xFFFF), kNotFound);
    EXPECT_EQ(WindowText(box), kCaption);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), dialog);
    EXPECT_EQ(ItemText(dialog, 1001), L"Please Waitting...");
    EXPECT_EQ(ProgressPos(dialog), 0);
    EXPECT_EQ(ProgressLow(dialog), 0);
    EXPECT_EQ(ProgressHigh(dialog), 7);
    EXPECT_FALSE(OkVisible(dialog));

    Click(::GetDlgItem(box, IDOK));
    EXPECT_EQ(run.WaitForExit(kWait), 3);
    EXPECT_FALSE(Exists(LogPath()));  // an interactive run never writes the log
  }
}

// Enter and Escape must not end the dialog (which they would through the
// dialog manager), and a stray timer tick must not start a second run.
TEST_F(ProgressDialogTest, KeysAndTimerTicksDoNotDisturbTheRun) {
  WatchedProgram run(program_, L"");
  const HWND dialog = run.WaitForDialog(IsProgressDialog, kWait);
  const HWND box = run.WaitForDialog(IsMessageBox, kWait);
  ASSERT_NE(dialog, nullptr) << run.State();
  ASSERT_NE(box, nullptr);

  PressEnterAndEscape(dialog);
  ::PostMessageW(dialog, WM_TIMER, 1, 0);
  ::Sleep(1000);
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(::IsWindow(dialog));
  EXPECT_EQ(run.CountDialogs(IsMessageBox), 1);

  Click(::GetDlgItem(box, IDOK));
  EXPECT_EQ(run.WaitForExit(kWait), 3);
}

TEST_F(ProgressDialogTest, SilentFailureLeavesRecordAndExitStatus) {
  WatchedProgram run(program_, L"/s");
  bool sawBox = false;
  EXPECT_EQ(WaitForExitWatchingBoxes(run, sawBox), 3);
  EXPECT_FALSE(sawBox);
  EXPECT_EQ(LogValue(L"ErrorWord"), kNotFound);
  EXPECT_EQ(LogValue(L"ErrorCode"), L"3");
}

// Silent mode hides the progress dialog (0 x 0, still "visible" for its
// taskbar button) but not the install-path dialog; Escape there answers
// nothing and the run ends as for a missing product.
TEST_F(ProgressDialogTest, SilentRunStillAsksForThePathAndEscapeEndsWithThree) {
  ASSERT_TRUE(PlantDescription(program_, AskPathDescription()));
  WatchedProgram run(program_, L"/s");
  const HWND ask = run.WaitForDialog(IsPathDialog, kWait);
  const HWND dialog = run.WaitForDialog(IsProgressDialog, kWait);
  ASSERT_NE(ask, nullptr) << run.State();
  ASSERT_NE(dialog, nullptr) << run.State();

  EXPECT_EQ(WindowSize(dialog).cx, 0);
  EXPECT_EQ(WindowSize(dialog).cy, 0);
  EXPECT_TRUE(::IsWindowVisible(dialog));
  EXPECT_EQ(::GetWindow(ask, GW_OWNER), dialog);
  EXPECT_FALSE(::IsWindowEnabled(dialog));  // modal over it
  ::SendDlgItemMessageW(ask, 1003, WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(L"C:\\Program Files\\QX-Tide Watch"));
  ScreenshotPoint(L"install-path");

  PressKey(::GetDlgItem(ask, 1003), VK_ESCAPE);
  bool sawBox = false;
  EXPECT_EQ(WaitForExitWatchingBoxes(run, sawBox), 3);
  EXPECT_FALSE(sawBox);
  EXPECT_EQ(LogValue(L"ErrorWord"), kNotFound);
  EXPECT_EQ(LogValue(L"ErrorCode"), L"3");
}

// The whole road of a patch, which needs every part of the program.
class ProgressDialogSuccessTest : public ProgressDialogTest {
 protected:
  void SetUp() override {
    ProgressDialogTest::SetUp();
    install_ = dir_ / L"Product";
    MakeFolders(install_);
    ASSERT_TRUE(AppendPayload(program_, SamplePayload()));
  }
  std::wstring Installed() const { return install_ + L"\\marker.txt"; }
  std::wstring install_;
};

TEST_F(ProgressDialogSuccessTest, InteractiveSuccessWaitsForOk) {
  ASSERT_TRUE(RegisterProduct(install_));
  WatchedProgram run(program_, L"");
  const HWND dialog = run.WaitForDialog(IsProgressDialog, kWait);
  ASSERT_NE(dialog, nullptr) << run.State();
  // The success text is set first and the OK button shown after it, so the
  // run's end is the button: read between the two, it is still hidden.
  ASSERT_TRUE(WaitUntil([&] { return OkVisible(dialog); }, kWait));
  EXPECT_EQ(ItemText(dialog, 1001), L"Updated successfully.");
  EXPECT_EQ(ProgressPos(dialog), 7);
  EXPECT_EQ(ProgressHigh(dialog), 7);
  EXPECT_TRUE(OkVisible(dialog));
  EXPECT_TRUE(Exists(Installed()));
  ScreenshotPoint(L"success");

  PressEnterAndEscape(dialog);
  ::Sleep(1000);
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.CountDialogs(IsMessageBox), 0);

  Click(::GetDlgItem(dialog, 1002));
  EXPECT_EQ(run.WaitForExit(kWait), 0);
  EXPECT_FALSE(Exists(LogPath()));
}

TEST_F(ProgressDialogSuccessTest, SilentSuccessEndsAtOnceWithRecord) {
  ASSERT_TRUE(RegisterProduct(install_));
  WatchedProgram run(program_, L"/s");
  bool sawBox = false;
  EXPECT_EQ(WaitForExitWatchingBoxes(run, sawBox), 0);
  EXPECT_FALSE(sawBox);
  EXPECT_TRUE(Exists(Installed()));
  EXPECT_EQ(LogValue(L"ErrorWord"), L"Updated successfully.");
  EXPECT_EQ(LogValue(L"ErrorCode"), L"0");
}

TEST_F(ProgressDialogSuccessTest, PathTypedInTheDialogIsWhereThePatchGoes) {
  ASSERT_TRUE(PlantDescription(program_, AskPathDescription()));
  WatchedProgram run(program_, L"");
  const HWND ask = run.WaitForDialog(IsPathDialog, kWait);
  ASSERT_NE(ask, nullptr) << run.State();
  ::SendDlgItemMessageW(ask, 1003, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(install_.c_str()));
  Click(::GetDlgItem(ask, IDOK));

  const HWND dialog = run.WaitForDialog(IsProgressDialog, kWait);
  ASSERT_NE(dialog, nullptr) << run.State();
  ASSERT_TRUE(WaitUntil([&] { return OkVisible(dialog); }, kWait));
  EXPECT_TRUE(Exists(Installed()));
  Click(::GetDlgItem(dialog, 1002));
  EXPECT_EQ(run.WaitForExit(kWait), 0);
}

}  // namespace

// The install-path dialog, shown on a thread of its own as the run's worker
// shows it, and driven from the test's thread through its windows.

#include <windows.h>

#include <gtest/gtest.h>

#include "app/special_folders.h"
#include "update/description.h"

#include <atomic>
#include <thread>

#include "app/get_path_dialog.h"
#include "tests/app/patch_program.h"
#include "tests/app/watched_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr DWORD kWait = 15000;

// Waits while handling this thread's messages: windows of this thread (an
// owner) must answer the dialog's thread meanwhile.
bool PumpUntil(const std::function<bool()>& check, DWORD milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    if (check()) return true;
    if (::GetTickCount64() >= end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

struct ThreadSearch {
  bool (*match)(HWND);
  HWND skip;
  HWND found;
};
BOOL CALLBACK MatchThreadWindow(HWND hwnd, LPARAM param) {
  auto& search = *reinterpret_cast<ThreadSearch*>(param);
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  if (hwnd != search.skip && std::wstring(cls) == L"#32770" && search.match(hwnd)) {
    search.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

bool AnyWindow(HWND) { return true; }

// CGetPathDialog running modally on its own thread.
class ShownPathDialog {
 public:
  explicit ShownPathDialog(HWND owner = nullptr,
                           const std::wstring& descriptionPath = DescriptionFilePath(CommonTemplatesFolder()))
      : thread_([this, owner, descriptionPath] {
          threadId_ = ::GetCurrentThreadId();
          CGetPathDialog dialog(owner, descriptionPath);
          result_ = dialog.DoModal();
          endError_ = ::GetLastError();
          done_ = true;
        }) {
    // Visible only once it is initialised (and placed over its owner).
    PumpUntil([&] { return (hwnd_ = Find(IsPathDialog)) != nullptr && ::IsWindowVisible(hwnd_); },
              kWait);
  }
  ~ShownPathDialog() {
    if (!done_ && hwnd_) ::PostMessageW(hwnd_, WM_COMMAND, IDCANCEL, 0);
    PumpUntil([&] { return done_.load(); }, kWait);
    thread_.join();
  }

  HWND hwnd() const { return hwnd_; }
  // Why no dialog was found: a dialog that could not be made ends at once.
  std::string Why() const {
    if (done_) {
      return "the dialog ended without showing: DoModal returned " + std::to_string(result_.load()) +
             ", last error " + std::to_string(endError_.load());
    }
    return "the dialog's thread is still in DoModal, with no visible dialog window";
  }
  HWND edit() const { return ::GetDlgItem(hwnd_, 1003); }
  // Another dialog window of the dialog's thread (message box, picker).
  HWND WaitForOther(bool (*match)(HWND)) const {
    HWND found = nullptr;
    PumpUntil([&] { return (found = Find(match, hwnd_)) != nullptr; }, kWait);
    return found;
  }
  bool Open() const { return !done_; }
  INT_PTR WaitForResult() const {
    PumpUntil([&] { return done_.load(); }, kWait);
    return done_ ? result_.load() : -99;
  }
  void Type(const std::wstring& text) const {
    ::SendMessageW(edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void Click(int id) const { ::PostMessageW(::GetDlgItem(hwnd_, id), BM_CLICK, 0, 0); }
  void Key(WPARAM key) const { ::PostMessageW(edit(), WM_KEYDOWN, key, 1); }

 private:
  HWND Find(bool (*match)(HWND), HWND skip = nullptr) const {
    ThreadSearch search{match, skip, nullptr};
    if (threadId_) ::EnumThreadWindows(threadId_, MatchThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  std::atomic<DWORD> threadId_{0};
  std::atomic<bool> done_{false};
  std::atomic<INT_PTR> result_{0};
  std::atomic<DWORD> endError_{0};
  HWND hwnd_ = nullptr;
  std::thread thread_;
};

class PathDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ::DeleteFileW(info_.c_str()); }
  void TearDown() override { ::DeleteFileW(info_.c_str()); }
  std::wstring Answer() const { return ReadIni(info_, L"temp", L"InstallPath"); }

  const std::wstring info_ = DescriptionFilePath(CommonTemplatesFolder());
  TempDir dir_;
};

TEST_F(PathDialogTest, EmptyOrMissingPathIsRefusedAndTheDialogStays) {
  ShownPathDialog shown;
  ASSERT_NE(shown.hwnd(), nullptr) << shown.Why();
  for (const std::wstring& typed : {std::wstring(), dir_ / L"missing"}) {
    SCOPED_TRACE(typed);
    shown.Type(typed);
    shown.Click(IDOK);
    const HWND box = shown.WaitForOther(IsMessageBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ItemText(box, 0xFFFF), L"Cann't find the software!");
    EXPECT_EQ(WindowText(box), L"");
    EXPECT_EQ(::GetWindow(box, GW_OWNER), shown.hwnd());
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(box); }, kWait));
    EXPECT_TRUE(shown.Open());
    EXPECT_EQ(WindowText(shown.edit()), typed);  // the text is kept
  }
  EXPECT_EQ(Answer(), L"(absent)");
}

// A file counts as well as a folder; the text is written as typed; Enter in
// the path box is the same as OK.
TEST_F(PathDialogTest, ExistingPathIsWrittenAsTyped) {
  const std::wstring file = dir_ / L"Product.exe";
  WriteBytes(file, "program");
  struct Case {
    std::wstring typed;
    bool useEnter;
  };
  for (const Case& c : {Case{file, false}, Case{dir_.path(), true}, Case{dir_.path() + L"\\", false}}) {
    SCOPED_TRACE(c.typed);
    ::DeleteFileW(info_.c_str());
    ShownPathDialog shown;
    ASSERT_NE(shown.hwnd(), nullptr) << shown.Why();
    shown.Type(c.typed);
    if (c.useEnter) {
      shown.Key(VK_RETURN);
    } else {
      shown.Click(IDOK);
    }
    EXPECT_EQ(shown.WaitForResult(), IDOK);
    EXPECT_EQ(Answer(), c.typed);
  }
}

// The pack tool stores a description with text other than ASCII as UTF-16LE
// with its byte-order mark; the answer written into it keeps the file
// Unicode, so the rest of the description still reads as written.
TEST_F(PathDialogTest, AnswerWrittenIntoAUtf16DescriptionKeepsItReadable) {
  const std::wstring caption = L"\u6F6E\u6C50 Watch";
  const std::wstring text = L"\xFEFF[Info]\r\nCaption=" + caption + L"\r\nPath=?\r\nZipName=AP1\r\n";
  WriteBytes(info_, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
  const std::wstring folder = dir_ / L"\u76EE\u9304";
  MakeFolders(folder);
  {
    ShownPathDialog shown;
    ASSERT_NE(shown.hwnd(), nullptr) << shown.Why();
    shown.Type(folder);
    shown.Click(IDOK);
    EXPECT_EQ(shown.WaitForResult(), IDOK);
  }
  EXPECT_EQ(Answer(), folder);
  EXPECT_EQ(ReadIni(info_, L"Info", L"Caption"), caption);
  EXPECT_EQ(ReadIni(info_, L"Info", L"ZipName"), L"AP1");
  EXPECT_EQ(ReadBytes(info_).substr(0, 2), "\xFF\xFE");
}

TEST_F(PathDialogTest, EscapeClosesWithoutWriting) {
  ShownPathDialog shown;
  ASSERT_NE(shown.hwnd(), nullptr) << shown.Why();
  shown.Type(dir_.path());
  shown.Key(VK_ESCAPE);
  EXPECT_EQ(shown.WaitForResult(), IDCANCEL);
  EXPECT_FALSE(Exists(info_));
}

TEST_F(PathDialogTest, BrowseThenCancelEmptiesTheBox) {
  ShownPathDialog shown;
  ASSERT_NE(shown.hwnd(), nullptr) << shown.Why();
  shown.Type(dir_.path());
  shown.Click(1004);
  const HWND picker = shown.WaitForOther(AnyWindow);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(::GetWindow(picker, GW_OWNER), shown.hwnd());
  ::PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(PumpUntil([&] { return WindowText(shown.edit()).empty(); }, kWait));
  EXPECT_TRUE(shown.Open());
  EXPECT_EQ(Answer(), L"(absent)");
}

// As over the progress dialog: the owner takes no input while the dialog is
// open, the dialog sits over it, and the owner is usable again afterwards.
TEST_F(PathDialogTest, OwnerIsDisabledWhileOpenAndCentredOn) {
  const HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400,
                                       300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr) << "no owner window: error " << ::GetLastError();
  {
    ShownPathDialog shown(owner);
    ASSERT_NE(shown.hwnd(), nullptr) << shown.Why();
    EXPECT_FALSE(::IsWindowEnabled(owner));
    EXPECT_EQ(::GetWindow(shown.hwnd(), GW_OWNER), owner);
    RECT r;
    ::GetWindowRect(shown.hwnd(), &r);
    EXPECT_NEAR((r.left + r.right) / 2, 300, 2);
    EXPECT_NEAR((r.top + r.bottom) / 2, 250, 2);
    shown.Key(VK_ESCAPE);
    EXPECT_EQ(shown.WaitForResult(), IDCANCEL);
  }
  EXPECT_TRUE(::IsWindowEnabled(owner));
  ::DestroyWindow(owner);
}

}  // namespace

/*
 * Runs a dialog template modally in a message loop of its own. DoModal creates the window, and
 * DialogProc ties it to the object at WM_INITDIALOG; from then on its messages go through
 * HandleMessage to the virtual handlers. EndDialog only posts a message, and handling that message
 * sets ended_ and endCode_, which RunModalLoop tests before it fetches another. DoModal destroys
 * the window once the loop has ended, so no handler destroys it while still running in it.
 */
#include "app/dialog_base.h"

#include <vector>

namespace {

// Posted to the dialog to leave its modal loop; wParam is the end code.
// Posting lets a worker thread end the dialog without touching it further.
constexpr UINT kEndModalMessage = WM_APP + 0x100;

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

}  // namespace

std::wstring CControl::GetText() const {
  const int length = ::GetWindowTextLengthW(hwnd_);
  if (length <= 0) return std::wstring();
  // One place more than the length, for the closing null: a text of 5 characters needs 6. Windows
  // may report a length above the real one, so the second call's count sets the size of the
  // result.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  const int got = ::GetWindowTextW(hwnd_, buffer.data(), length + 1);
  return std::wstring(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

CDialogBase::CDialogBase(UINT templateId, HWND owner) : templateId_(templateId), owner_(owner) {}

CDialogBase::~CDialogBase() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

INT_PTR CDialogBase::DoModal() {
  // With ended_ left true from an earlier run, the loop would stop before its first message.
  ended_ = false;
  endCode_ = 0;
  createFailed_ = false;
  createError_ = 0;
  // As a modal dialog does: the owner takes no input while the dialog is up.
  const bool enableOwnerAfter = owner_ && ::IsWindowEnabled(owner_);
  // An owner that was already disabled is left alone, here and at the end: enabling it would undo
  // someone else's choice.
  if (enableOwnerAfter) ::EnableWindow(owner_, FALSE);

  const HWND hwnd =
      ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner_,
                           DialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) {
    createFailed_ = true;
    // Read before EnableWindow, which may replace the thread's last error.
    createError_ = ::GetLastError();
    if (enableOwnerAfter) ::EnableWindow(owner_, TRUE);
    return -1;
  }
  ::ShowWindow(hwnd, SW_SHOW);
  RunModalLoop();

  // Re-enable the owner before the dialog goes, so activation returns to it.
  if (enableOwnerAfter) ::EnableWindow(owner_, TRUE);
  // Only when the dialog is still the active window: if the user has moved on to another one,
  // activation stays there.
  if (owner_ && ::GetActiveWindow() == hwnd) ::SetActiveWindow(owner_);
  ::DestroyWindow(hwnd);
  hwnd_ = nullptr;
  return endCode_;
}

void CDialogBase::RunModalLoop() {
  MSG msg;
  while (!ended_) {
    // No window filter, so messages for this thread's other windows are served here too while the
    // dialog is up.
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) {
      endCode_ = -1;
      break;
    }
    if (got == 0) {  // WM_QUIT: leave, and let the outer loop see it too
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // The hook must come before IsDialogMessageW, which turns Enter and Escape into commands. A
    // message it claims is dropped, neither translated nor dispatched.
    if (PreTranslateMessage(msg)) continue;
    if (::IsDialogMessageW(hwnd_, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void CDialogBase::EndDialog(int code) {
  const HWND hwnd = hwnd_;
  if (hwnd) ::PostMessageW(hwnd, kEndModalMessage, static_cast<WPARAM>(code), 0);
}

BOOL CDialogBase::OnInitDialog() {
  DoDataExchange();
  return TRUE;
}

bool CDialogBase::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

bool CDialogBase::OnCommand(WORD id, WORD) {
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

void CDialogBase::CenterOverOwner() {
  RECT dialog;
  ::GetWindowRect(hwnd_, &dialog);
  const RECT work = WorkAreaOf(owner_ ? owner_ : hwnd_);
  RECT around = work;
  RECT owner;
  // A hidden, minimised or empty owner gives no useful place to centre on; the work area is used
  // instead.
  if (owner_ && ::IsWindowVisible(owner_) && !::IsIconic(owner_) && ::GetWindowRect(owner_, &owner) &&
      owner.right > owner.left && owner.bottom > owner.top) {
    around = owner;
  }
  const LONG width = dialog.right - dialog.left;
  const LONG height = dialog.bottom - dialog.top;
  // Owner from 100 to 900 and a dialog 300 wide: 100 + (800 - 300) / 2 = 350.
  LONG x = around.left + (around.right - around.left - width) / 2;
  LONG y = around.top + (around.bottom - around.top - height) / 2;
  // Keep it on the screen.
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  // Left and top are corrected last, so a dialog larger than the work area keeps its top left
  // corner in view.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CDialogBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // Centred first, so that a derived OnInitDialog can still move or resize the window.
      CenterOverOwner();
      return OnInitDialog();
    case kEndModalMessage:
      ended_ = true;
      endCode_ = static_cast<int>(wParam);
      return TRUE;
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    default:
      break;
  }
  INT_PTR result = 0;
  if (!OnMessage(message, wParam, lParam, result)) return FALSE;
  // These few return their value straight from the dialog procedure.
  if (message == WM_QUERYDRAGICON || message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORDLG ||
      message == WM_CTLCOLOREDIT || message == WM_CTLCOLORBTN) {
    return result;
  }
  ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CDialogBase* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<CDialogBase*>(lParam);
    // Set here because the handlers need hwnd_ before CreateDialogParamW has returned.
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  } else {
    self = reinterpret_cast<CDialogBase*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  if (!self) return FALSE;  // messages before WM_INITDIALOG (WM_SETFONT)
  return self->HandleMessage(message, wParam, lParam);
}

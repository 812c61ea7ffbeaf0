#pragma once
// A small modal dialog on plain Win32: a dialog template of the program's own
// module, run in a message loop of our own so that a dialog can look at each
// message before the dialog manager does (PreTranslateMessage), with control
// binding (DoDataExchange) and handlers dispatched from one virtual.

#include <windows.h>

#include <string>

// A control of a dialog, bound by id.
class CControl {
 public:
  HWND Hwnd() const { return hwnd_; }
  void Attach(HWND hwnd) { hwnd_ = hwnd; }
  std::wstring GetText() const;
  void SetText(const std::wstring& text) const { ::SetWindowTextW(hwnd_, text.c_str()); }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(hwnd_, message, wParam, lParam);
  }

 private:
  HWND hwnd_ = nullptr;
};

class CDialogBase {
 public:
  // owner may be a window of another thread; it is disabled while the
  // dialog is open.
  CDialogBase(UINT templateId, HWND owner);
  virtual ~CDialogBase();
  CDialogBase(const CDialogBase&) = delete;
  CDialogBase& operator=(const CDialogBase&) = delete;

  // Runs the dialog on the calling thread until it is ended. Returns the end
  // code, or -1 when the window could not be created (CreateFailed() then
  // says so, with its Windows error) or the message loop failed.
  INT_PTR DoModal();
  bool CreateFailed() const { return createFailed_; }
  DWORD CreateError() const { return createError_; }
  // Ends the modal loop with code. Safe from any thread: it only posts to the
  // dialog, so after it returns the caller must not rely on the object.
  void EndDialog(int code);
  HWND GetSafeHwnd() const { return hwnd_; }

 protected:
  // Binds controls by id; called from the base OnInitDialog.
  virtual void DoDataExchange() {}
  // Default: binds the controls. Returns TRUE to let the dialog manager set
  // the focus.
  virtual BOOL OnInitDialog();
  // True when the message is handled and must go no further.
  virtual bool PreTranslateMessage(const MSG&) { return false; }
  // Message dispatch. Return true when handled, with the dialog procedure's
  // result in result (for WM_QUERYDRAGICON and the like, the value itself).
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
  // WM_COMMAND. Default: IDOK to OnOK, IDCANCEL to OnCancel.
  virtual bool OnCommand(WORD id, WORD notifyCode);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  void DDX_Control(int id, CControl& control) { control.Attach(::GetDlgItem(hwnd_, id)); }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CenterOverOwner();
  void RunModalLoop();

  UINT templateId_;
  HWND owner_;
  HWND hwnd_ = nullptr;
  bool ended_ = false;
  int endCode_ = 0;
  bool createFailed_ = false;
  DWORD createError_ = 0;
};

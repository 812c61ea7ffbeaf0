/*
 * Hosts one patch run behind a progress window. OnInitDialog reads the command line and sets a
 * timer; the first tick starts a worker thread, which runs the update with this dialog as its host
 * while the dialog's own thread keeps serving messages. Progress and status reach the controls as
 * window messages, so they depend on that loop still running. The end code given to EndDialog
 * becomes the result of DoModal.
 */
#include "app/tessara_dlg.h"

#include <commctrl.h>

#include "app/command_tail.h"
#include "app/special_folders.h"
#include "app/system_update_ops.h"
#include "common/text.h"
#include "resource.h"
#include "update/outcome.h"
#include "update/result_log.h"
#include "update/update_ops.h"

namespace {
constexpr UINT_PTR kRunTimer = 1;
}  // namespace

CTessaraDlg::CTessaraDlg()
    : CDialogBase(IDD_TESSARA_DIALOG, nullptr),
      m_hIcon(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))) {}

void CTessaraDlg::DoDataExchange() {
  DDX_Control(IDC_STATUS, m_staticStatus);
  DDX_Control(IDC_PROGRESS, m_progress);
  DDX_Control(IDC_OK, m_btnOK);
}

BOOL CTessaraDlg::OnInitDialog() {
  // First, because the base call binds the controls that later methods send messages to.
  CDialogBase::OnInitDialog();
  const HWND hwnd = GetSafeHwnd();
  ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  if (IsSilentTail(CommandTail(::GetCommandLineW()))) {
    m_bSilent = 1;
    ::MoveWindow(hwnd, 0, 0, 0, 0, TRUE);  // only the taskbar button remains
  } else {
    m_bSilent = 0;
  }
  const std::wstring ownPath = OwnProgramPath();
  m_strExeFolder = BeforeLastBackslash(ownPath);
  m_strLogPath = LogPathForProgram(ownPath);

  // The first tick comes once the dialog is up and painted. Without a
  // timer the run would never start and a silent caller would wait for
  // good: the tick is then posted instead.
  if (!::SetTimer(hwnd, kRunTimer, 1, nullptr)) ::PostMessageW(hwnd, WM_TIMER, kRunTimer, 0);
  return TRUE;
}

bool CTessaraDlg::PreTranslateMessage(const MSG& msg) {
  // Neither key may end the dialog, during the run or after it.
  return msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE);
}

bool CTessaraDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
  switch (message) {
    case WM_TIMER:
      OnTimer(wParam);
      return true;
    case WM_PAINT:
      return OnPaint();
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<INT_PTR>(m_hIcon);
      return true;
    default:
      return false;
  }
}

bool CTessaraDlg::OnCommand(WORD id, WORD notifyCode) {
  if (id == IDC_OK) {
    OnBnClickedOk();
    return true;
  }
  return CDialogBase::OnCommand(id, notifyCode);
}

void CTessaraDlg::OnTimer(UINT_PTR) {
  ::KillTimer(GetSafeHwnd(), kRunTimer);
  // KillTimer does not remove a tick that is already in the queue, so a second one can still
  // arrive. m_worker then holds the first thread's handle and stops it.
  if (m_worker) return;  // one run per dialog, whatever ticks follow
  m_worker.reset(::CreateThread(nullptr, 0, UpdateThreadProc, this, 0, nullptr));
  // With no worker, nothing else would end the dialog, and a silent caller would wait for good.
  if (!m_worker) EndDialog(kExitCouldNotStart);
}

DWORD WINAPI CTessaraDlg::UpdateThreadProc(LPVOID dialog) {
  CTessaraDlg& host = *static_cast<CTessaraDlg*>(dialog);
  // Lives on the worker's stack, so the files it holds are released when the run is over, before
  // the thread ends.
  SystemUpdateOps ops(host.GetSafeHwnd());
  RunUpdate(host, ops);  // ending the dialog is its last touch of host
  return 0;
}

bool CTessaraDlg::OnPaint() {
  const HWND hwnd = GetSafeHwnd();
  if (!::IsIconic(hwnd)) return false;  // the dialog manager paints
  PAINTSTRUCT paint;
  const HDC dc = ::BeginPaint(hwnd, &paint);
  ::SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int iconWidth = ::GetSystemMetrics(SM_CXICON);
  const int iconHeight = ::GetSystemMetrics(SM_CYICON);
  RECT client;
  ::GetClientRect(hwnd, &client);
  // The added 1 rounds an odd gap up: a client 41 wide and an icon 32 wide give (41 - 32 + 1) / 2
  // = 5.
  const int x = (client.right - client.left - iconWidth + 1) / 2;
  const int y = (client.bottom - client.top - iconHeight + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
  ::EndPaint(hwnd, &paint);
  return true;
}

// The button has its own id, not IDOK, so the base class does not handle it.
void CTessaraDlg::OnBnClickedOk() { EndDialog(kOutcomeSuccess); }

void CTessaraDlg::SetCaption(const std::wstring& caption) {
  // A longer caption is cut. The buffer needs kMaxPathChars + 1 places, as copy writes no closing
  // null.
  const size_t n = caption.size() < kMaxPathChars ? caption.size() : kMaxPathChars;
  caption.copy(m_szCaption, n);
  m_szCaption[n] = L'\0';
}

void CTessaraDlg::StartProgress() {
  // One position for each step: the low word is the minimum, the high word the maximum.
  m_progress.Send(PBM_SETRANGE, 0, MAKELPARAM(0, kRunStepCount));
  m_progress.Send(PBM_SETPOS, 0);
}

void CTessaraDlg::StepProgress(RunStep reached) {
  // The step's number is the bar's position, so RunStep values must stay within 0 to
  // kRunStepCount.
  m_progress.Send(PBM_SETPOS, static_cast<WPARAM>(reached));
}

void CTessaraDlg::ShowSuccess() {
  m_staticStatus.SetText(kSuccessText);
  ::ShowWindow(m_btnOK.Hwnd(), SW_SHOW);
}

void CTessaraDlg::ShowMessage(const std::wstring& text) {
  ::MessageBoxW(GetSafeHwnd(), text.c_str(), m_szCaption, MB_OK);
}

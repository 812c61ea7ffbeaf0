#pragma once
// The progress dialog: hosts one patch run. It decides silent mode, knows the
// log path, starts the one worker thread on its first timer tick, and offers
// the run the few window operations of RunHost.

#include <string>

#include "app/dialog_base.h"
#include "common/unique_handle.h"
#include "update/run_host.h"

class CTessaraDlg : public CDialogBase, public RunHost {
 public:
  CTessaraDlg();  // template 102, no owner

  // RunHost, called from the worker thread.
  bool IsSilent() const override { return m_bSilent == 1; }
  std::wstring LogPath() const override { return m_strLogPath; }
  void SetCaption(const std::wstring& caption) override;
  std::wstring Caption() const override { return m_szCaption; }
  void SetCheckVersion(int isCheckVer) override { m_nIsCheckVer = isCheckVer; }
  int CheckVersion() const override { return m_nIsCheckVer; }
  void StartProgress() override;
  void StepProgress(RunStep reached) override;
  void ShowSuccess() override;
  void ShowMessage(const std::wstring& text) override;
  void End(int outcomeCode) override { EndDialog(outcomeCode); }

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  bool PreTranslateMessage(const MSG& msg) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  bool OnCommand(WORD id, WORD notifyCode) override;

 private:
  static DWORD WINAPI UpdateThreadProc(LPVOID dialog);
  void OnTimer(UINT_PTR id);
  bool OnPaint();
  void OnBnClickedOk();

  HICON m_hIcon;
  int m_nIsCheckVer = 1;
  int m_bSilent = 0;
  std::wstring m_strExeFolder;
  std::wstring m_strLogPath;
  wchar_t m_szCaption[260] = {};
  CControl m_staticStatus;  // 1001
  CControl m_progress;      // 1000
  CControl m_btnOK;         // 1002
  UniqueFile m_worker;      // the one worker thread, once started
};

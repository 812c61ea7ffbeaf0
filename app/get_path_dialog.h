#pragma once
// The install-path dialog: asks the user for the product's folder when the
// patch description cannot name it, and hands the answer to the run as
// [temp] InstallPath of the run's description file (info.ini).

#include <string>

#include "app/dialog_base.h"

class CGetPathDialog : public CDialogBase {
 public:
  // Template 132, owned by owner (the progress dialog), which is disabled
  // and centred on while the dialog is open. `descriptionPath`: the file
  // that the run reads the answer from.
  CGetPathDialog(HWND owner, std::wstring descriptionPath);

  // DoModal returns IDOK after a path that exists was written, IDCANCEL
  // after Escape (nothing written).

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  bool OnCommand(WORD id, WORD notifyCode) override;

 private:
  void OnBnClickedOk();
  void OnBnClickedBrowse();

  CControl m_edit;  // control 1003, the path box
  const std::wstring m_descriptionPath;
};

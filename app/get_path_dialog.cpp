#include "app/get_path_dialog.h"

#include <shlwapi.h>

#include <utility>

#include "app/folder_picker.h"
#include "resource.h"
#include "update/description.h"
#include "update/outcome.h"

CGetPathDialog::CGetPathDialog(HWND owner, std::wstring descriptionPath)
    : CDialogBase(IDD_GETPATH_DIALOG, owner), m_descriptionPath(std::move(descriptionPath)) {}

void CGetPathDialog::DoDataExchange() { DDX_Control(IDC_PATH_EDIT, m_edit); }

BOOL CGetPathDialog::OnInitDialog() {
  CDialogBase::OnInitDialog();
  return TRUE;  // focus to the first control in tab order, the OK button
}

bool CGetPathDialog::OnCommand(WORD id, WORD notifyCode) {
  if (id == IDOK) {  // the button, or Enter
    OnBnClickedOk();
    return true;
  }
  if (id == IDC_BROWSE && notifyCode == BN_CLICKED) {
    OnBnClickedBrowse();
    return true;
  }
  return CDialogBase::OnCommand(id, notifyCode);  // Escape: IDCANCEL, nothing written
}

void CGetPathDialog::OnBnClickedOk() {
  const std::wstring path = m_edit.GetText();  // as typed, blanks kept
  if (path.empty() || !::PathFileExistsW(path.c_str())) {
    ::MessageBoxW(GetSafeHwnd(), kNotFoundText, L"", MB_OK);
    return;
  }
  // An answer that cannot be written leaves none: the run then reads what
  // a cancel leaves.
  WriteTempInstallPath(m_descriptionPath, path);
  OnOK();
}

void CGetPathDialog::OnBnClickedBrowse() { m_edit.SetText(BrowseForFolder(GetSafeHwnd())); }

#include "app/tessara_app.h"

#include <windows.h>
#include <commctrl.h>

#include "app/tessara_dlg.h"
#include "update/outcome.h"

int CTessaraApp::InitInstance() {
  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);

  CTessaraDlg dialog;
  const INT_PTR code = dialog.DoModal();
  return code == -1 ? kExitCouldNotStart : static_cast<int>(code);
}

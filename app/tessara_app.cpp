#include "app/tessara_app.h"

#include <windows.h>
#include <commctrl.h>
#include <imm.h>

#include "app/tessara_dlg.h"
#include "update/outcome.h"

int CTessaraApp::InitInstance() {
  // The progress dialog takes no typing: this thread needs no input method,
  // whose set-up on the dialog's activation loads the COM libraries (two
  // MiB and a noticeable part of a small patch's run under Wine). The
  // install-path dialog and the message boxes run on the worker thread,
  // which keeps its input method.
  ::ImmDisableIME(::GetCurrentThreadId());

  INITCOMMONCONTROLSEX controls = {};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);

  CTessaraDlg dialog;
  const INT_PTR code = dialog.DoModal();
  return code == -1 ? kExitCouldNotStart : static_cast<int>(code);
}

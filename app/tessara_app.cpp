#include "app/tessara_app.h"

#include <windows.h>
#include <commctrl.h>
#include <imm.h>

#include <string>

#include "app/command_tail.h"
#include "app/special_folders.h"
#include "app/tessara_dlg.h"
#include "app/windowless_run.h"
#include "common/text.h"
#include "common/trace.h"
#include "update/outcome.h"
#include "update/result_log.h"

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
  if (code != -1) return static_cast<int>(code);
  if (!dialog.CreateFailed()) return kExitCouldNotStart;  // the dialog was up: its run is over

  // A caller of a silent run reads the record; without one it would read
  // nothing, or an earlier run's. So the run goes on without its window.
  const std::wstring why = L" (error " + DecimalText(dialog.CreateError()) + L")";
  if (!IsSilentTail(CommandTail(::GetCommandLineW()))) {
    TraceLine(L"Vesk : the progress dialog could not be created" + why + L"; nothing was done");
    return kExitCouldNotStart;
  }
  TraceLine(L"Vesk : the progress dialog could not be created" + why + L"; the silent run goes on without it");
  return RunWithoutWindow(LogPathForProgram(OwnProgramPath()));
}

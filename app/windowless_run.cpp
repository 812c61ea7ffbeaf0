#include "app/windowless_run.h"

#include <windows.h>

#include "app/system_update_ops.h"
#include "common/text.h"
#include "common/unique_handle.h"
#include "update/outcome.h"
#include "update/run_host.h"
#include "update/update_ops.h"

namespace {

// The progress dialog's part of a silent run, less the window: what a
// silent run never shows is dropped.
class WindowlessHost : public RunHost {
 public:
  explicit WindowlessHost(std::wstring logPath) : logPath_(std::move(logPath)) {}

  bool IsSilent() const override { return true; }
  std::wstring LogPath() const override { return logPath_; }
  void SetCaption(const std::wstring& caption) override { caption_ = caption.substr(0, kMaxPathChars); }
  std::wstring Caption() const override { return caption_; }
  void SetCheckVersion(int isCheckVer) override { checkVersion_ = isCheckVer; }
  int CheckVersion() const override { return checkVersion_; }
  void StartProgress() override {}
  void StepProgress(RunStep) override {}
  void ShowSuccess() override {}
  void ShowMessage(const std::wstring&) override {}  // silent runs report through the record
  void End(int outcomeCode) override { outcome_ = outcomeCode; }

  int Outcome() const { return outcome_; }

 private:
  const std::wstring logPath_;
  std::wstring caption_;
  int checkVersion_ = 1;
  int outcome_ = kExitCouldNotStart;  // a run that never ended its host
};

DWORD WINAPI WorkerMain(LPVOID host) {
  // No progress dialog to own the install-path dialog: it gets no owner.
  SystemUpdateOps ops(nullptr);
  RunUpdate(*static_cast<WindowlessHost*>(host), ops);
  return 0;
}

}  // namespace

int RunWithoutWindow(const std::wstring& logPath) {
  WindowlessHost host(logPath);
  // The worker thread, as with the dialog: the install-path dialog and its
  // folder picker expect a thread of their own.
  UniqueFile worker(::CreateThread(nullptr, 0, WorkerMain, &host, 0, nullptr));
  if (!worker) return kExitCouldNotStart;
  ::WaitForSingleObject(worker.get(), INFINITE);
  return host.Outcome();
}

#pragma once
// A host that remembers whether the run has ended it. Once ended, the dialog
// behind it may be gone, so whoever ends a run after a fault asks first.

#include "update/run_host.h"

class EndingHost : public RunHost {
 public:
  explicit EndingHost(RunHost& host) : host_(host) {}

  bool Ended() const { return ended_; }

  bool IsSilent() const override { return host_.IsSilent(); }
  std::wstring LogPath() const override { return host_.LogPath(); }
  void SetCaption(const std::wstring& caption) override { host_.SetCaption(caption); }
  std::wstring Caption() const override { return host_.Caption(); }
  void SetCheckVersion(int isCheckVer) override { host_.SetCheckVersion(isCheckVer); }
  int CheckVersion() const override { return host_.CheckVersion(); }
  void StartProgress() override { host_.StartProgress(); }
  void StepProgress(RunStep reached) override { host_.StepProgress(reached); }
  void ShowSuccess() override { host_.ShowSuccess(); }
  void ShowMessage(const std::wstring& text) override { host_.ShowMessage(text); }
  void End(int outcomeCode) override {
    ended_ = true;  // set first: a host that fails to end is not ended twice
    host_.End(outcomeCode);
  }

 private:
  RunHost& host_;
  bool ended_ = false;
};

/*
 * Stands in for a real run host: the silent flag and log path are fixed at construction, the
 * caption and version check read back whatever was set last, and messages and outcome codes pile
 * up in call order, so a test can also see a repeated End.
 */
#pragma once
// A run host that records what a run shows, for tests of the operations
// that report through it.

#include <string>
#include <vector>

#include "update/run_host.h"

class RecordingHost : public RunHost {
 public:
  RecordingHost(bool silent, std::wstring logPath) : silent_(silent), logPath_(std::move(logPath)) {}

  bool IsSilent() const override { return silent_; }
  std::wstring LogPath() const override { return logPath_; }
  void SetCaption(const std::wstring& caption) override { caption_ = caption; }
  std::wstring Caption() const override { return caption_; }
  void SetCheckVersion(int isCheckVer) override { checkVersion_ = isCheckVer; }
  int CheckVersion() const override { return checkVersion_; }
  // Progress and success leave no trace here, so tests cannot assert on them.
  void StartProgress() override {}
  void StepProgress() override {}
  void ShowSuccess() override {}
  void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
  void End(int outcomeCode) override { ends.push_back(outcomeCode); }

  std::vector<std::wstring> messages;
  std::vector<int> ends;

 private:
  bool silent_;
  std::wstring logPath_;
  std::wstring caption_ = L"Patch";
  int checkVersion_ = 1;
};

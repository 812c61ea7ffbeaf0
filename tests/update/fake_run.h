#pragma once
// A recording host and a scripted set of operations for whole driver runs.
// Every call is appended to one event list, so tests can check the order of
// phases across the dialog and the operations.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "update/run_host.h"
#include "update/update_ops.h"

struct RunRecord {
  std::vector<std::wstring> events;
  void Add(const std::wstring& e) { events.push_back(e); }
};

class FakeHost : public RunHost {
 public:
  FakeHost(RunRecord& record, bool silent, std::wstring logPath)
      : record_(record), silent_(silent), logPath_(std::move(logPath)) {}

  bool IsSilent() const override { return silent_; }
  std::wstring LogPath() const override { return logPath_; }
  void SetCaption(const std::wstring& caption) override { caption_ = caption; }
  std::wstring Caption() const override { return caption_; }
  void SetCheckVersion(int v) override { checkVersion_ = v; }
  int CheckVersion() const override { return checkVersion_; }
  void StartProgress() override {
    position = 0;
    record_.Add(L"Progress:start");
  }
  void StepProgress(RunStep reached) override {
    position = static_cast<int>(reached);
    record_.Add(L"Progress:" + std::to_wstring(position));
  }
  void ShowSuccess() override { record_.Add(L"Success"); }
  void ShowMessage(const std::wstring& text) override {
    record_.Add(L"Message:" + caption_ + L"|" + text);
  }
  void End(int code) override {
    ended = code;
    record_.Add(L"End:" + std::to_wstring(code));
  }

  int position = -1;
  int ended = -1;

 private:
  RunRecord& record_;
  bool silent_;
  std::wstring logPath_;
  std::wstring caption_;
  int checkVersion_ = -1;
};

class FakeOps : public UpdateOps {
 public:
  explicit FakeOps(RunRecord& record) : record_(record) {}

  // Script.
  std::wstring templates = L"C:\\T";
  std::wstring windows = L"C:\\W";
  std::wstring ownPath = L"D:\\Dist\\Patch.exe";
  Description description;
  InstallLocation location{L"D:\\Prog", L"D:\\Prog\\Prog.exe"};
  std::set<std::wstring> existing;  // paths for which PathExists is true
  GateResult gate{true, L""};
  SignatureOutcome signature{PhaseResult::Done(), L"not signed"};
  uint32_t exportResult = 0;
  PhaseResult descriptionExport = PhaseResult::Done();
  bool extractFails = false;
  std::map<std::wstring, PhaseResult> copyResults;  // by source folder; default done
  PhaseResult commitResult = PhaseResult::Done();
  PhaseResult repairResult = PhaseResult::Done();
  std::map<std::wstring, std::wstring> found;       // FindFileInTree answers by name
  // Seen: the folders the unpacking was told to hold; how many events had
  // been recorded when the driver let the held files go; the folders
  // installed from them.
  std::vector<std::wstring> heldFolders;
  std::vector<std::wstring> deltaFolders;  // where deltas unpack, where their bases lie
  std::wstring extractFailedFile;          // what a failed unpacking names
  std::wstring extractCause;               // and says
  std::vector<size_t> archiveClosedAt;
  std::vector<std::wstring> heldInstalls;

  std::wstring CommonTemplatesFolder() override { return templates; }
  std::wstring WindowsFolder() override { return windows; }
  std::wstring OwnProgramPath() override { return ownPath; }
  SignatureOutcome CheckOwnSignature(const std::wstring& program) override {
    record_.Add(L"CheckSignature:" + program);
    return signature;
  }
  PhaseResult ExportDescription(const std::wstring& path) override {
    record_.Add(L"ExportDescription:" + path);
    return descriptionExport;
  }
  Description ReadDescription(const std::wstring& path) override {
    record_.Add(L"ReadDescription:" + path);
    return description;
  }
  InstallLocation ResolveInstallFolder(const Description&, const std::wstring& path) override {
    record_.Add(L"Resolve:" + path);
    return location;
  }
  bool PathExists(const std::wstring& path) override { return existing.count(path) > 0; }
  void DeleteFile(const std::wstring& path) override { record_.Add(L"DeleteFile:" + path); }
  void StopHaldenPrograms() override { record_.Add(L"StopHalden"); }
  void StopPylonPrograms() override { record_.Add(L"StopPylon"); }
  GateResult CheckVersionGate(const std::wstring& exe, const std::wstring& cv) override {
    record_.Add(L"Gate:" + exe + L"|" + cv);
    return gate;
  }
  PhaseResult ExportDataToExe(const std::wstring& target, const std::wstring& source) override {
    record_.Add(L"Export:" + target + L"|" + source);
    return PhaseResult::FromError(exportResult);
  }
  // Every unpacking hands back held files, holding the folders it was told
  // to (possibly none), so that the moment they are let go is seen.
  PhaseResult ExtractZipFile(const std::wstring& archive, const std::wstring& folder,
                             const std::vector<std::wstring>& held, const std::wstring& deltaFolder,
                             const std::wstring& baseFolder, std::unique_ptr<HeldFiles>* heldFiles) override {
    record_.Add(L"Extract:" + archive + L"|" + folder);
    heldFolders = held;
    deltaFolders = {deltaFolder, baseFolder};
    if (extractFails) {
      return extractCause.empty() ? PhaseResult::Failed(0, extractFailedFile)
                                  : PhaseResult::FailedBecause(extractCause, extractFailedFile);
    }
    *heldFiles = std::make_unique<FakeHeldFiles>(*this, held);
    return PhaseResult::Done();
  }
  std::wstring FindFileInTree(const std::wstring& folder, const std::wstring& name) override {
    record_.Add(L"Find:" + folder + L"|" + name);
    auto it = found.find(name);
    return it == found.end() ? std::wstring() : it->second;
  }
  int RunHiddenAndWait(const std::wstring& commandLine) override {
    record_.Add(L"Run:" + commandLine);
    return 0;
  }
  void Sleep(unsigned ms) override { record_.Add(L"Sleep:" + std::to_wstring(ms)); }
  PhaseResult RepairInterruptedCopy(const std::wstring& installFolder) override {
    record_.Add(L"Repair:" + installFolder);
    return repairResult;
  }
  std::unique_ptr<FileStaging> StartStaging(const std::wstring& installFolder) override {
    record_.Add(L"Staging:" + installFolder);
    return std::make_unique<FakeStaging>(*this);
  }
  PhaseResult CopyFolderTree(const std::wstring& from, const std::wstring& to, FileStaging&) override {
    return Copy(from, to);
  }
  void DeleteFolderTree(const std::wstring& folder) override {
    record_.Add(L"DeleteTree:" + folder);
  }

 protected:
  PhaseResult Copy(const std::wstring& from, const std::wstring& to) {
    record_.Add(L"Copy:" + from + L"|" + to);
    auto it = copyResults.find(from);
    return it == copyResults.end() ? PhaseResult::Done() : it->second;
  }

 private:
  // A staging that records its commit, and its end when nothing was
  // committed (the undo).
  class FakeStaging : public FileStaging {
   public:
    explicit FakeStaging(FakeOps& ops) : ops_(ops) {}
    ~FakeStaging() override {
      if (!committed_) ops_.record_.Add(L"Abandon");
    }
    PhaseResult Commit() override {
      ops_.record_.Add(L"Commit");
      committed_ = ops_.commitResult.done;
      return ops_.commitResult;
    }

   private:
    FakeOps& ops_;
    bool committed_ = false;
  };

  // Installing from the archive is recorded as the copy it stands for.
  class FakeHeldFiles : public HeldFiles {
   public:
    FakeHeldFiles(FakeOps& ops, std::vector<std::wstring> folders) : ops_(ops), folders_(std::move(folders)) {}
    ~FakeHeldFiles() override { ops_.archiveClosedAt.push_back(ops_.record_.events.size()); }
    bool Holds(const std::wstring& folder) const override {
      for (const std::wstring& f : folders_)
        if (f == folder) return true;
      return false;
    }
    PhaseResult Install(const std::wstring& folder, const std::wstring& to, FileStaging&) override {
      ops_.heldInstalls.push_back(folder);
      return ops_.Copy(folder, to);
    }

   private:
    FakeOps& ops_;
    std::vector<std::wstring> folders_;
  };

  RunRecord& record_;
};

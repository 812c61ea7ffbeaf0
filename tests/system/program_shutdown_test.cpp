// Stop lists and hidden program runs, through the recording seam and with
// real programs.

#include "system/program_shutdown.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using StartedCommand = std::pair<std::wstring, std::wstring>;  // application path, command line
std::vector<StartedCommand> g_runs;

int RecordFailedStart(const std::wstring& applicationPath, const std::wstring& commandLine) {
  g_runs.emplace_back(applicationPath, commandLine);
  return -1;  // as if nothing could start: the list must go on regardless
}

class RecordingRunner {
 public:
  RecordingRunner() : previous_(SetStopCommandRunner(&RecordFailedStart)) { g_runs.clear(); }
  ~RecordingRunner() { SetStopCommandRunner(previous_); }

 private:
  StopCommandRunner previous_;
};

std::wstring SystemInterpreter() {
  wchar_t folder[MAX_PATH] = {};
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\cmd.exe";
}

long long MillisecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                start)
      .count();
}

TEST(StopListTest, EachListRunsItsCommandsInOrderThroughTheSystemInterpreter) {
  RecordingRunner recorder;
  const std::wstring cmd = SystemInterpreter();

  StopHaldenPrograms();
  EXPECT_EQ(g_runs, (std::vector<StartedCommand>{
                        {cmd, L"cmd.exe /c OrvLaunchKeeper.exe -K"},
                        {cmd, L"cmd.exe /c taskkill /IM OrvLaunchKeeper.exe /T /F"},
                        {cmd, L"cmd.exe /c taskkill /IM QX-Halden.exe /T /F"},
                    }));

  g_runs.clear();
  StopPylonPrograms();
  EXPECT_EQ(g_runs, (std::vector<StartedCommand>{
                        {cmd, L"cmd.exe /c OrvLaunchKeeper.exe -K"},
                        {cmd, L"cmd.exe /c taskkill /IM OrvLaunchKeeper.exe /T /F"},
                        {cmd, L"cmd.exe /c taskkill /IM Pylon.exe /T /F"},
                        {cmd, L"cmd.exe /c taskkill /IM Brindle.exe /T /F"},
                    }));
}

// The real lists, run by the real command interpreter. Stand-ins that record
// their own start sit in the current folder, where the interpreter looks
// first. A stand-in named cmd.exe sits there too: it must never run, since
// the interpreter is started from the system folder.
class RealStopListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::GetCurrentDirectoryW(MAX_PATH, previousFolder_);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TESSARA_START_LOG", log_.c_str()));
    Plant(L"OrvLaunchKeeper.exe");
    Plant(L"cmd.exe");
    ASSERT_TRUE(::SetCurrentDirectoryW(dir_.path().c_str()));
  }
  void TearDown() override {
    ::SetCurrentDirectoryW(previousFolder_);
    ::SetEnvironmentVariableW(L"TESSARA_START_LOG", nullptr);
  }
  void Plant(const wchar_t* name) {
    ASSERT_TRUE(::CopyFileW((ThisProgramFolder() + L"\\start_recorder.exe").c_str(),
                            (dir_ / name).c_str(), FALSE));
  }

  TempDir dir_;
  const std::wstring log_ = dir_ / L"starts.txt";
  wchar_t previousFolder_[MAX_PATH] = {};
};

TEST_F(RealStopListTest, KeeperRunsOncePerListAndEveryStepIsWaitedFor) {
  // The taskkill lines are the system's own. Wine's taskkill rejects /T, so
  // under Wine they end nothing; here they only have to run and be waited for.
  EXPECT_GE(MillisecondsOf(StopHaldenPrograms), 600);
  EXPECT_EQ(ReadBytes(log_), "OrvLaunchKeeper.exe -K\n");
  EXPECT_GE(MillisecondsOf(StopPylonPrograms), 800);
  EXPECT_EQ(ReadBytes(log_), "OrvLaunchKeeper.exe -K\nOrvLaunchKeeper.exe -K\n");
}

TEST_F(RealStopListTest, EveryCommandOfBothListsRunsInOrder) {
  // A stand-in taskkill records the image-name lines that the real one would
  // carry out (and that Wine's would reject for their /T).
  Plant(L"taskkill.exe");
  StopHaldenPrograms();
  StopPylonPrograms();
  EXPECT_EQ(ReadBytes(log_),
            "OrvLaunchKeeper.exe -K\n"
            "taskkill.exe /IM OrvLaunchKeeper.exe /T /F\n"
            "taskkill.exe /IM QX-Halden.exe /T /F\n"
            "OrvLaunchKeeper.exe -K\n"
            "taskkill.exe /IM OrvLaunchKeeper.exe /T /F\n"
            "taskkill.exe /IM Pylon.exe /T /F\n"
            "taskkill.exe /IM Brindle.exe /T /F\n");
}

TEST(RunHiddenAndWaitTest, AProgramThatCannotStartYieldsMinusOne) {
  TempDir dir;
  EXPECT_EQ(RunHiddenAndWait(L"\"" + (dir / L"missing.exe") + L"\""), -1);
  EXPECT_EQ(RunHiddenAndWait(L""), -1);
}

TEST(RunHiddenAndWaitTest, PassesTheExitCodeBackAfterAtLeastOnePoll) {
  // A quoted path with blanks names that one program.
  TempDir dir;
  const std::wstring program = dir / L"with blanks\\exit helper.exe";
  MakeFolders(dir / L"with blanks");
  ASSERT_TRUE(::CopyFileW((ThisProgramFolder() + L"\\exit_helper.exe").c_str(), program.c_str(),
                          FALSE));
  const struct {
    const wchar_t* arguments;
    int exitCode;
    long long atLeastMs;
  } cases[] = {
      {L"", 0, 200},
      {L" 7", 7, 200},
      {L" 3000000000", static_cast<int>(3000000000u), 200},
      {L" 5 1000", 5, 1000},  // runs for a second: waited for to its end
  };
  for (const auto& c : cases) {
    int result = 0;
    const long long ms =
        MillisecondsOf([&] { result = RunHiddenAndWait(L"\"" + program + L"\"" + c.arguments); });
    EXPECT_EQ(result, c.exitCode) << c.arguments;
    EXPECT_GE(ms, c.atLeastMs) << c.arguments;
  }
}

}  // namespace

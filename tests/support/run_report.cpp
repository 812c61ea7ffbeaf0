/*
 * Keeps one copy of the latest recorded program run and prints it when a test result fails.
 * RecordRun stores the run and marks it pending; the listener, registered during static
 * initialization, prints it at the next failed result and clears the mark, so further failures
 * don't repeat it. The start of a test clears the mark too, which keeps a run from being shown
 * beside another test's failure.
 */
#include "tests/support/run_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct LastRun {
  CapturedRun run;
  bool streamsCaught = false;
  bool pending = false;  // not yet described beside a failure
};

// A function-local static is built at first use, so it doesn't depend on the order of static
// initializers.
LastRun& Last() {
  static LastRun last;
  return last;
}

void PrintStream(const char* name, const std::string& text) {
  std::printf("  %s:%s\n", name, text.empty() ? " (nothing)" : "");
  if (!text.empty()) std::printf("%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
}

class LastRunReporter : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { Last().pending = false; }
  void OnTestPartResult(const testing::TestPartResult& result) override {
    LastRun& last = Last();
    if (!result.failed() || !last.pending) return;
    last.pending = false;
    const CapturedRun& run = last.run;
    std::printf("the last program run before this failure:\n  command line: %ls\n", run.commandLine.c_str());
    if (run.timedOut) {
      std::printf("  did not end in time and was ended\n");
    } else if (run.exitCode == -1 && run.startError != 0) {
      std::printf("  did not start (error %lu)\n", run.startError);
    } else {
      std::printf("  exit code: %d (0x%08X)\n", run.exitCode, static_cast<unsigned>(run.exitCode));
    }
    if (last.streamsCaught) {
      PrintStream("standard output", run.out);
      PrintStream("standard error", run.err);
    }
    std::fflush(stdout);
  }
};

// Every test program that runs programs through the support library gets
// the reporter; it is linked in with RecordRun.
const bool kInstalled = [] {
  // The listener list takes ownership of the reporter.
  testing::UnitTest::GetInstance()->listeners().Append(new LastRunReporter);
  return true;
}();

}  // namespace

void RecordRun(const CapturedRun& run, bool streamsCaught) {
  LastRun& last = Last();
  last.run = run;
  last.streamsCaught = streamsCaught;
  last.pending = true;
}

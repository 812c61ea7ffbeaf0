// Not a test of the suite: a test that fails on purpose after running a
// program, so that ProcessTest can check what a failure shows of that run.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process.h"

TEST(FailingRunExample, ExpectsTheProbeToSucceed) {
  std::string output;
  EXPECT_EQ(RunAndCapture(Quoted(ThisProgramFolder() + L"\\stream_probe.exe") + L" --example", &output), 0);
  EXPECT_EQ(output, "");
}

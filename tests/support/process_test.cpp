#include "tests/support/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"

TEST(ProcessTest, CollectsTraceLinesAndTheExitCode) {
  const ProgramResult run = RunProgram(Quoted(ThisProgramFolder() + L"\\trace_probe.exe"),
                                    {L"", /*collectTraces=*/true});
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 7u);
  EXPECT_THAT(run.traces, ::testing::ElementsAre(L"Vesk : first", L"Vesk : second line"));
}

TEST(ProcessTest, MissingProgramDoesNotStart) {
  EXPECT_FALSE(RunProgram(Quoted(ThisProgramFolder() + L"\\absent.exe")).started);
}

// A crashed program ends at once (no debugger waits on it) and is named.
TEST(ProcessTest, CrashEndsTheRunAndIsReported) {
  for (const bool asDebugger : {false, true}) {
    SCOPED_TRACE(asDebugger ? "as its debugger" : "plain");
    const ProgramResult run =
        RunProgram(Quoted(ThisProgramFolder() + L"\\crasher.exe"), {L"", asDebugger, 60000});
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.crashed()) << std::hex << run.exitCode;
  }
}

#include "tests/support/process.h"

#include <windows.h>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"

TEST(ProcessTest, CollectsTraceLinesAndTheExitCode) {
  const ProgramResult run = RunProgram(Quoted(ThisProgramFolder() + L"\\trace_probe.exe"),
                                    {L"", /*collectTraces=*/true, 120000, {}});
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 7u);
  EXPECT_THAT(run.traces, ::testing::ElementsAre(L"Vesk : first", L"Vesk : second line"));
}

// A program killed at a trace line stands there: it writes nothing after
// it and ends with the kill's code, not its own.
TEST(ProcessTest, KillsTheProgramAtTheTraceLineAsked) {
  ProgramOptions options;
  options.collectTraces = true;
  std::vector<std::wstring> asked;
  options.killAfterTrace = [&asked](const std::wstring& line) {
    asked.push_back(line);
    return 0;
  };
  const ProgramResult run = RunProgram(Quoted(ThisProgramFolder() + L"\\trace_probe.exe"), options);
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.killed);
  EXPECT_NE(run.exitCode, 7u);
  EXPECT_THAT(run.traces, ::testing::ElementsAre(L"Vesk : first"));
  EXPECT_THAT(asked, ::testing::ElementsAre(L"Vesk : first")) << "asked until it kills";
}

// Each stream is caught whole and apart, and the program reads no input of
// the test's (under CI the test has none).
TEST(ProcessTest, CapturesBothStreamsApartWithNoInput) {
  const std::wstring command = Quoted(ThisProgramFolder() + L"\\stream_probe.exe");
  const CapturedRun run = RunCaptured(command);
  EXPECT_EQ(run.commandLine, command);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "to standard output\ninput bytes: 0\n");
  EXPECT_EQ(run.err, "to standard error\n");

  const CapturedRun missing = RunCaptured(Quoted(ThisProgramFolder() + L"\\absent.exe"));
  EXPECT_EQ(missing.exitCode, -1);
  EXPECT_EQ(missing.startError, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

// A failed expectation after a program run shows that run: its command line,
// its exit code and both its streams, once.
TEST(ProcessTest, AFailedExpectationDescribesTheLastRun) {
  const CapturedRun example = RunCaptured(Quoted(ThisProgramFolder() + L"\\failing_run_example.exe"));
  EXPECT_EQ(example.exitCode, 1) << example.out << example.err;
  std::string out = example.out;  // the C runtime writes its lines with CR LF
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_NE(out.find("the last program run before this failure:\n  command line: \""), std::string::npos) << out;
  EXPECT_NE(out.find("stream_probe.exe\" --example\n  exit code: 3 (0x00000003)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  standard output:\nto standard output\ninput bytes: 0\n  standard error:\nto standard error\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("the last program run"), out.rfind("the last program run")) << out;
}

TEST(ProcessTest, MissingProgramDoesNotStart) {
  EXPECT_FALSE(RunProgram(Quoted(ThisProgramFolder() + L"\\absent.exe")).started);
}

// A crashed program ends at once (no debugger waits on it) and is named.
TEST(ProcessTest, CrashEndsTheRunAndIsReported) {
  for (const bool asDebugger : {false, true}) {
    SCOPED_TRACE(asDebugger ? "as its debugger" : "plain");
    const ProgramResult run =
        RunProgram(Quoted(ThisProgramFolder() + L"\\crasher.exe"), {L"", asDebugger, 60000, {}});
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.crashed()) << std::hex << run.exitCode;
  }
}

// The result record beside the program.

#include "update/result_log.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "update/description.h"

namespace {

TEST(ResultLogTest, LogPathDropsTheLastFourCharacters) {
  EXPECT_EQ(LogPathForProgram(L"C:\\Patches\\Patch.exe"), L"C:\\Patches\\Patch.log");
  EXPECT_EQ(LogPathForProgram(L"C:\\Patches\\PATCH.EXE"), L"C:\\Patches\\PATCH.log");
  EXPECT_EQ(LogPathForProgram(L"C:\\Patches\\Patch.x"), L"C:\\Patches\\Pat.log");
  EXPECT_EQ(LogPathForProgram(L"C:\\Patches\\a.ex"), L"C:\\Patches\\.log");
  EXPECT_EQ(LogPathForProgram(L"C:\\Patches\\abcd"), L"C:\\Patches\\.log");
}

TEST(ResultLogTest, WritesBothKeysAndKeepsOtherSections) {
  TempDir dir;
  const std::wstring log = dir / L"Patch.log";
  WriteBytes(log, "[Caller]\r\nRun=7\r\n[Log]\r\nErrorWord=old\r\nErrorCode=9\r\nExtra=kept\r\n");
  WriteResultRecord(log, L"Updated successfully.", L"0");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorWord"), L"Updated successfully.");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorCode"), L"0");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"Extra"), L"kept");
  EXPECT_EQ(ReadProfileText(log, L"Caller", L"Run"), L"7");
}

TEST(ResultLogTest, CreatesTheFileWhenMissing) {
  TempDir dir;
  const std::wstring log = dir / L"New.log";
  WriteResultRecord(log, L"Cann't find the software!", L"3");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorWord"), L"Cann't find the software!");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorCode"), L"3");
}

}  // namespace

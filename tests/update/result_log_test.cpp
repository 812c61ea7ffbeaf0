// The result record beside the program.

#include "update/result_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/text.h"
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

// A failure's detail goes beside the two keys callers parse, which stay as
// they were; a later record without detail (a success, say) takes the
// detail away, so that no record mixes two runs.
TEST(ResultLogTest, DetailKeysComeWithAFailureAndGoWithTheNextRecord) {
  TempDir dir;
  const std::wstring log = dir / L"Patch.log";
  WriteBytes(log, "[Log]\r\nExtra=kept\r\n");
  FailureDetail detail;
  detail.file = L"C:\\Program Files\\Product\\core.dll";
  detail.error = ERROR_SHARING_VIOLATION;
  WriteResultRecord(log, L"Unable to update Patch.exe.", L"6", detail);
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorWord"), L"Unable to update Patch.exe.");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorCode"), L"6");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorFile"), detail.file);
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorDetail"), ErrorDetailText(ERROR_SHARING_VIOLATION));

  WriteResultRecord(log, L"Updated successfully.", L"0");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorCode"), L"0");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorFile"), L"NONE") << "removed";
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorDetail"), L"NONE") << "removed";
  EXPECT_EQ(ReadProfileText(log, L"Log", L"Extra"), L"kept");

  // An error without a file: only the detail.
  detail.file.clear();
  WriteResultRecord(log, L"Unable to update Patch.exe.", L"6", detail);
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorFile"), L"NONE");
  EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorDetail"), ErrorDetailText(ERROR_SHARING_VIOLATION));
}

// The code first, then the system's own message on one line; a code the
// system has no message for stands alone.
TEST(ResultLogTest, ErrorDetailIsTheCodeAndTheSystemMessageOnOneLine) {
  for (const uint32_t error : {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND}) {
    const std::wstring text = ErrorDetailText(error);
    const std::wstring code = std::to_wstring(error) + L": ";
    EXPECT_EQ(text.substr(0, code.size()), code) << error;
    EXPECT_GT(text.size(), code.size()) << error;
    EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos) << error;
    EXPECT_NE(text.back(), L' ') << error;
  }
  EXPECT_EQ(ErrorDetailText(0x20000001u), L"536870913");  // a customer code: no system message
}

// An HRESULT (top bit set), as the signature check gives them, reads as
// Windows writes it, not as a ten-digit number.
TEST(ResultLogTest, ErrorDetailWritesAnHresultInHexadecimal) {
  for (const uint32_t error : {0x80096010u, 0x800B0100u, 0xA0000001u}) {
    const std::wstring text = ErrorDetailText(error);
    const std::wstring code = HexText(error);
    EXPECT_EQ(text.substr(0, code.size()), code) << error;
    EXPECT_TRUE(text.size() == code.size() || text.substr(code.size(), 2) == L": ") << error;
  }
  EXPECT_EQ(ErrorDetailText(0xA0000001u), L"0xA0000001");  // no system message
}

// A cause in words stands for ErrorDetail where it is given (it carries
// any Windows error itself); else the error's text does.
TEST(ResultLogTest, ErrorDetailIsTheCauseWhereThereIsOne) {
  const std::wstring error = ErrorDetailText(ERROR_SHARING_VIOLATION);
  const std::wstring cause = L"the signature does not match the file: 0x80096010";
  const struct {
    std::wstring cause;
    uint32_t error;
    std::wstring expected;  // "NONE": no key
  } cases[] = {
      {L"", 0, L"NONE"},
      {L"", ERROR_SHARING_VIOLATION, error},
      {cause, 0, cause},
      {cause, ERROR_SHARING_VIOLATION, cause},
  };
  TempDir dir;
  const std::wstring log = dir / L"Patch.log";
  for (const auto& c : cases) {
    FailureDetail detail;
    detail.error = c.error;
    detail.cause = c.cause;
    WriteResultRecord(log, L"Unable to update Patch.exe.", L"6", detail);
    EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorDetail"), c.expected) << c.cause << " " << c.error;
    EXPECT_EQ(ReadProfileText(log, L"Log", L"ErrorFile"), L"NONE");
  }
}

}  // namespace

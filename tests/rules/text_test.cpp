// The plain text rules that every part of the program shares.

#include "common/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace {

TEST(TextTest, DecimalTextWritesEveryIntegerTypeAsToWstringDoes) {
  EXPECT_EQ(DecimalText(0), L"0");
  EXPECT_EQ(DecimalText(7), L"7");
  EXPECT_EQ(DecimalText(-1), L"-1");
  EXPECT_EQ(DecimalText(INT_MAX), L"2147483647");
  // The magnitude 2147483648 does not fit in an int, so the digits cannot come from negating the
  // value as an int first.
  EXPECT_EQ(DecimalText(INT_MIN), L"-2147483648");
  EXPECT_EQ(DecimalText(static_cast<int32_t>(-5)), L"-5");
  // A Windows error code (DWORD) and a count stay unsigned.
  EXPECT_EQ(DecimalText(static_cast<unsigned long>(4294967295u)), L"4294967295");
  // Read as a signed 32-bit number this value would come out as -1073741819, so the unsigned type
  // has to survive down to the digits.
  EXPECT_EQ(DecimalText(static_cast<uint32_t>(3221225477u)), L"3221225477");
  EXPECT_EQ(DecimalText(static_cast<size_t>(12)), L"12");
  EXPECT_EQ(DecimalText(LLONG_MIN), L"-9223372036854775808");
  EXPECT_EQ(DecimalText(ULLONG_MAX), L"18446744073709551615");
}

TEST(TextTest, HexTextWritesEightUpperCaseDigits) {
  EXPECT_EQ(HexText(0), L"0x00000000");
  EXPECT_EQ(HexText(0x2A), L"0x0000002A");
  EXPECT_EQ(HexText(0x80096010u), L"0x80096010");
  EXPECT_EQ(HexText(0x800B0109u), L"0x800B0109");
  EXPECT_EQ(HexText(0xFFFFFFFFu), L"0xFFFFFFFF");
  EXPECT_EQ(HexText(0x0123ABCDu), L"0x0123ABCD");
}

TEST(TextTest, ErrorCodeTextWritesHresultsInHexadecimalAndOtherCodesInDecimal) {
  EXPECT_EQ(ErrorCodeText(0), L"0");
  EXPECT_EQ(ErrorCodeText(32), L"32");
  // The top bit decides the form: 0x7FFFFFFF is the largest code without it and stays decimal, and
  // one more, 0x80000000, turns to hexadecimal.
  EXPECT_EQ(ErrorCodeText(0x7FFFFFFFu), L"2147483647");
  EXPECT_EQ(ErrorCodeText(0x80000000u), L"0x80000000");
  EXPECT_EQ(ErrorCodeText(0x80096010u), L"0x80096010");
}

}  // namespace

/*
 * Checks that IsSafeZipName refuses separators, a drive colon, the dot names and an empty name,
 * but accepts dots within one.
 */
#include "update/zip_name_rules.h"

#include <gtest/gtest.h>

TEST(ZipNameRulesTest, OnlyAPlainNameIsSafe) {
  EXPECT_TRUE(IsSafeZipName(L"AP1"));
  EXPECT_TRUE(IsSafeZipName(L"NONE"));
  EXPECT_TRUE(IsSafeZipName(L"a..b"));
  for (const wchar_t* bad : {L"", L".", L"..", L"a\\b", L"a/b", L"..\\x", L"C:x", L"\\"}) {
    EXPECT_FALSE(IsSafeZipName(bad)) << bad;
  }
}

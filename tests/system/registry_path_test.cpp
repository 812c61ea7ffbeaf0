// Registry values read from real keys in both registry views.

#include <gtest/gtest.h>

#include "system/install_lookup.h"
#include "tests/support/registry_scratch.h"

namespace {

class RegistryPathTest : public ::testing::Test {
 protected:
  // Must stay declared above the guards: members are initialised in declaration order, and both
  // guards take this path.
  const std::wstring key_ = UniqueTestKeyPath();
  MachineTreeGuard guard64_{KEY_WOW64_64KEY, key_};
  MachineTreeGuard guard32_{KEY_WOW64_32KEY, key_};
};

TEST_F(RegistryPathTest, ValueOnlyInThe32BitViewIsFoundThere) {
  ASSERT_TRUE(WriteMachineString(KEY_WOW64_32KEY, key_, L"Path", L"D:\\Only32"));
  // If both views shared one key, the read below would succeed without ever falling back to the
  // 32-bit view.
  ASSERT_FALSE(MachineKeyExists(KEY_WOW64_64KEY, key_)) << "the views are not separate";
  EXPECT_EQ(ReadRegistryPath(key_, L"Path"), L"D:\\Only32");
}

TEST_F(RegistryPathTest, The64BitViewAnswersFirst) {
  ASSERT_TRUE(WriteMachineString(KEY_WOW64_64KEY, key_, L"Path", L"D:\\Sixty"));
  ASSERT_TRUE(WriteMachineString(KEY_WOW64_32KEY, key_, L"Path", L"D:\\ThirtyTwo"));
  EXPECT_EQ(ReadRegistryPath(key_, L"Path"), L"D:\\Sixty");
}

// The fallback hangs on the key, not the value: once the 64-bit view has the key, a value missing
// there reads as empty even though the 32-bit view holds one.
TEST_F(RegistryPathTest, KeyIn64BitViewWithoutTheValueDoesNotFallBack) {
  ASSERT_TRUE(CreateMachineKey(KEY_WOW64_64KEY, key_));
  ASSERT_TRUE(WriteMachineString(KEY_WOW64_32KEY, key_, L"Path", L"D:\\ThirtyTwo"));
  EXPECT_EQ(ReadRegistryPath(key_, L"Path"), L"");
}

TEST_F(RegistryPathTest, MissingKeyOrValueReadsEmpty) {
  EXPECT_EQ(ReadRegistryPath(key_, L"Path"), L"");
  ASSERT_TRUE(WriteMachineString(KEY_WOW64_64KEY, key_, L"Other", L"D:\\Other"));
  EXPECT_EQ(ReadRegistryPath(key_, L"Path"), L"");
  // Registry value names ignore case, so this asks for the same absent value again.
  EXPECT_EQ(ReadRegistryPath(key_, L"path"), L"");
}

struct ValueCase {
  const wchar_t* name;
  DWORD type;
  std::wstring data;  // stored as is: a terminating NUL only if it holds one
  std::wstring expected;
};

TEST_F(RegistryPathTest, ValueTextAsStoredLessOneTrailingBackslash) {
  using namespace std::string_literals;
  // The s suffix keeps embedded NULs and leaves out the literal's implicit one: Plain is 7
  // characters plus its written NUL, 8 units in all, while NoTerminator stores none. InnerNul
  // shows that reading ends at the first NUL.
  const ValueCase cases[] = {
      {L"Plain", REG_SZ, L"D:\\Prog\0"s, L"D:\\Prog"},
      {L"OneBackslash", REG_SZ, L"D:\\Prog\\\0"s, L"D:\\Prog"},
      {L"TwoBackslashes", REG_SZ, L"D:\\Prog\\\\\0"s, L"D:\\Prog\\"},
      {L"OnlyBackslash", REG_SZ, L"\\\0"s, L""},
      {L"Empty", REG_SZ, L"\0"s, L""},
      {L"Expandable", REG_EXPAND_SZ, L"%SystemRoot%\\Prog\0"s, L"%SystemRoot%\\Prog"},
      {L"NoTerminator", REG_SZ, L"D:\\NoNul"s, L"D:\\NoNul"},
      {L"InnerNul", REG_SZ, L"D:\\A\0D:\\B\0"s, L"D:\\A"},
      {L"Binary", REG_BINARY, L"D:\\Bin\0"s, L"D:\\Bin"},  // the type is not looked at
  };
  for (const ValueCase& c : cases) {
    // The size is in bytes and counts the NULs in the data, so Plain passes 8 * 2 = 16.
    ASSERT_TRUE(WriteMachineValue(KEY_WOW64_64KEY, key_, c.name, c.type, c.data.data(),
                                  static_cast<DWORD>(c.data.size() * sizeof(wchar_t))));
  }
  for (const ValueCase& c : cases) {
    EXPECT_EQ(ReadRegistryPath(key_, c.name), c.expected) << c.name;
  }
}

}  // namespace

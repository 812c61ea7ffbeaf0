// The command-line tail as the program sees it, and which tails are silent.

#include <gtest/gtest.h>

#include "app/command_tail.h"

namespace {

TEST(CommandTailTest, TailFollowsProgramNameAndItsBlanks) {
  struct Case {
    const wchar_t* commandLine;
    const wchar_t* tail;
  };
  const Case cases[] = {
      {L"Patch.exe /s", L"/s"},
      {L"\"C:\\Program Files\\Patch.exe\" /s", L"/s"},
      {L"\"C:\\Program Files\\Patch.exe\"/s", L""},  // glued on: still the name
      {L"Patch.exe \t  /s ", L"/s "},
      {L"Patch.exe /s x", L"/s x"},
      {L"Patch.exe", L""},
      {L"C:\\a\"b c\"\\Patch.exe -s", L"-s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandTail(c.commandLine), c.tail) << c.commandLine;
  }
}

TEST(CommandTailTest, OnlyExactSlashSIsSilent) {
  EXPECT_TRUE(IsSilentTail(L"/s"));
  for (const wchar_t* tail : {L"", L"/S", L"/s ", L"-s", L"/s x", L" /s", L"/silent"}) {
    EXPECT_FALSE(IsSilentTail(tail)) << tail;
  }
}

}  // namespace

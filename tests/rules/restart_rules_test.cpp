// A file in use left to the next restart: which failures mean another
// program holds the target, and how a later run finds its own pending
// replacement among the machine's pending operations.

#include "system/restart_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "system/staged_journal.h"

namespace {

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// The registry's text: each string ended by a NUL, the list by one more.
std::wstring MultiString(const std::vector<std::wstring>& strings) {
  std::wstring text;
  for (const std::wstring& s : strings) text += s + std::wstring(1, L'\0');
  return text + std::wstring(1, L'\0');
}

TEST(RestartRulesTest, OnlyAFileHeldByAnotherProgramWaitsForTheRestart) {
  const struct {
    uint32_t moveError, openError;
    bool held;
  } cases[] = {
      {32, 0, true},    // sharing violation on the rename itself
      {5, 32, true},    // access denied, and the file is open elsewhere
      {5, 0, false},    // access denied, file not open elsewhere: rights, not use
      {5, 5, false},    // no rights at all
      {2, 32, false},   // the target is gone
      {112, 0, false},  // disk full
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeldByAnotherProgram(c.moveError, c.openError), c.held) << c.moveError << " " << c.openError;
  }
}

TEST(RestartRulesTest, PendingOperationsReadAsPairsWithoutTheirPrefixes) {
  const std::vector<PendingRename> read = ParsePendingRenames(
      MultiString({L"\\??\\C:\\P\\a.dll.~1F.staged", L"!\\??\\C:\\P\\a.dll", L"\\??\\C:\\T\\gone.tmp", L"",
                   L"\\??\\C:\\P\\b.dll.~2E.staged", L"\\??\\C:\\P\\b.dll"}));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].from, L"C:\\P\\a.dll.~1F.staged");
  EXPECT_EQ(read[0].to, L"C:\\P\\a.dll");
  EXPECT_EQ(read[1].from, L"C:\\T\\gone.tmp");
  EXPECT_EQ(read[1].to, L"") << "a deletion";
  EXPECT_EQ(read[2].to, L"C:\\P\\b.dll");
  EXPECT_TRUE(ParsePendingRenames(L"").empty());
  EXPECT_EQ(ParsePendingRenames(std::wstring(L"C:\\odd", 6)).size(), 0u) << "a source without its partner";
}

TEST(RestartRulesTest, ALaterRunFindsOnlyItsOwnStagedFileStillWaiting) {
  const std::wstring target = L"C:\\P\\a.dll";
  const std::wstring older = StagedName(target, L"1F"), newer = StagedName(target, L"2E");
  const std::set<std::wstring> onDisk = {older, newer, L"C:\\P\\mine.tmp", L"C:\\P\\a.dll.~ZZ.staged"};
  // As the file system finds names: case does not count.
  const auto exists = [&onDisk](const std::wstring& p) {
    return std::any_of(onDisk.begin(), onDisk.end(), [&p](const std::wstring& f) { return SameIgnoringCase(f, p); });
  };
  const struct {
    const char* what;
    std::vector<PendingRename> pending;
    std::wstring found;
  } cases[] = {
      {"none", {}, L""},
      {"one", {{older, target}}, older},
      {"the last of two wins", {{older, target}, {newer, target}}, newer},
      {"case does not count", {{L"c:\\p\\A.DLL.~1F.staged", L"C:\\P\\a.DLL"}}, L"c:\\p\\A.DLL.~1F.staged"},
      {"someone else's file", {{L"C:\\P\\mine.tmp", target}}, L""},
      {"not a token", {{L"C:\\P\\a.dll.~ZZ.staged", target}}, L""},
      {"another target", {{StagedName(L"C:\\P\\b.dll", L"1F"), L"C:\\P\\b.dll"}}, L""},
      {"a deletion", {{older, L""}}, L""},
      {"carried out: gone", {{StagedName(target, L"3D"), target}}, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PendingReplacementOf(c.pending, target, SameIgnoringCase, exists), c.found) << c.what;
  }
}

}  // namespace

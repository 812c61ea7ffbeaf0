// A replacement keeps the access rules the replaced file had of its own.
// Wine keeps no access lists on its files (it makes one up from the Unix
// mode and drops what is set), so the rule is checked on lists made here,
// and the calls on real files only for working as Windows takes them.

#include "system/own_access_rules.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "system/extended_path.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

struct Entry {
  WELL_KNOWN_SID_TYPE who;
  bool inherited;
};

// An access list of allow entries, as a file's may be.
std::vector<uint64_t> MakeAcl(const std::vector<Entry>& entries) {
  std::vector<uint64_t> bytes(128, 0);
  ACL* acl = reinterpret_cast<ACL*>(bytes.data());
  EXPECT_TRUE(::InitializeAcl(acl, static_cast<DWORD>(bytes.size() * sizeof(uint64_t)), ACL_REVISION));
  for (const Entry& entry : entries) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    EXPECT_TRUE(::CreateWellKnownSid(entry.who, nullptr, sid, &sidSize));
    EXPECT_TRUE(::AddAccessAllowedAceEx(acl, ACL_REVISION, entry.inherited ? INHERITED_ACE : 0, GENERIC_READ, sid));
  }
  return bytes;
}

// Each entry of `acl` as who it names and whether it says it is inherited.
std::vector<std::pair<bool, bool>> EntriesOf(const ACL* acl) {
  std::vector<std::pair<bool, bool>> entries;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    EXPECT_TRUE(::GetAce(const_cast<ACL*>(acl), i, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    const bool everyone = ::IsWellKnownSid(const_cast<DWORD*>(&allowed->SidStart), WinWorldSid);
    entries.emplace_back(everyone, (allowed->Header.AceFlags & INHERITED_ACE) != 0);
  }
  return entries;
}

TEST(OwnAccessRulesTest, KeepsWhatTheFileHasOfItsOwn) {
  // Everyone set on the file; Users handed down by its folder.
  const Entry own{WinWorldSid, false};
  const Entry handedDown{WinBuiltinUsersSid, true};
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    bool isProtected;
    bool kept;
    std::vector<std::pair<bool, bool>> keptEntries;  // {everyone, inherited}
  };
  const std::vector<Case> cases = {
      {"only what the folder hands down: nothing to keep", {handedDown}, false, false, {}},
      {"an empty list that takes its folder's: nothing", {}, false, false, {}},
      {"its own beside the folder's: only its own", {handedDown, own}, false, true, {{true, false}}},
      {"a protected list: the whole of it", {handedDown, own}, true, true, {{false, true}, {true, false}}},
      {"a protected empty list (nobody may): kept", {}, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> acl = MakeAcl(c.entries);
    const auto rules = OwnAccessRules::FromDacl(reinterpret_cast<ACL*>(acl.data()), true, c.isProtected);
    ASSERT_EQ(rules != nullptr, c.kept);
    if (!rules) continue;
    EXPECT_EQ(rules->IsProtected(), c.isProtected);
    ASSERT_NE(rules->Dacl(), nullptr);
    EXPECT_EQ(EntriesOf(rules->Dacl()), c.keptEntries);
  }
}

TEST(OwnAccessRulesTest, AFileWithoutAListKeepsHavingNone) {
  const auto rules = OwnAccessRules::FromDacl(nullptr, false, false);
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->Dacl(), nullptr);
}

TEST(OwnAccessRulesTest, ReadFromOneFileAndGivenToAStagedOne) {
  TempDir dir;
  const std::wstring old = dir.path() + L"\\old.dll";
  const std::wstring staged = ExtendedLengthPath(dir.path() + L"\\old.dll.~00C0FFEE.staged");
  WriteBytes(old, "old");
  WriteBytes(staged, "new");
  ASSERT_TRUE(::SetFileAttributesW(staged.c_str(), FILE_ATTRIBUTE_READONLY));
  std::vector<uint64_t> acl = MakeAcl({{WinWorldSid, false}});
  const auto rules = OwnAccessRules::FromDacl(reinterpret_cast<ACL*>(acl.data()), true, true);
  ASSERT_NE(rules, nullptr);
  // The staged name in its long form, and read-only, as the copy leaves it.
  EXPECT_EQ(rules->ApplyTo(staged), 0u);
  const auto read = OwnAccessRules::Of(old);
  if (read) {
    EXPECT_EQ(read->ApplyTo(staged), 0u);
  }
}

// Setting rules again is skipped only where the file has them already.
TEST(OwnAccessRulesTest, KnowsWhetherAnOpenFileHasThemAlready) {
  TempDir dir;
  const std::wstring path = dir.path() + L"\\file.dll";
  WriteBytes(path, "bytes");
  UniqueFile file(::CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file.valid());
  std::vector<uint64_t> acl = MakeAcl({{WinWorldSid, false}});
  const auto everyoneOnly = OwnAccessRules::FromDacl(reinterpret_cast<ACL*>(acl.data()), true, true);
  ASSERT_NE(everyoneOnly, nullptr);
  EXPECT_FALSE(everyoneOnly->AreThoseOf(file.get()));
  // A file's own rules, read from it, are those it has.
  if (const auto own = OwnAccessRules::Of(path)) {
    EXPECT_TRUE(own->AreThoseOf(file.get()));
  }
}

}  // namespace

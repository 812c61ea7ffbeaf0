#pragma once
// The access rules a file was given of its own, beside what its folder
// hands down. A staged file is a new file and takes only its folder's
// rules; the one it replaces may carry rules of its own (a grant to a
// service account, a protected list), which its replacement keeps, as it
// would had the old file been written over in place.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OwnAccessRules {
 public:
  // What `dacl` holds beyond its folder's share: nothing (nullptr) when
  // every entry is inherited and the list takes inheritance; the entries
  // set on the file itself otherwise, or the whole list when it refuses
  // its folder's rules (protected). A missing list (everyone may do all)
  // counts as the file's own too.
  static std::shared_ptr<const OwnAccessRules> FromDacl(const ACL* dacl, bool present, bool isProtected);

  // The rules of the file at `path`, read as above; nullptr when it has
  // none of its own or they cannot be read (the replacement then has its
  // folder's).
  static std::shared_ptr<const OwnAccessRules> Of(const std::wstring& path);

  // Whether the open `file` (opened with READ_CONTROL) has these rules of
  // its own already, so that giving them again would change nothing.
  bool AreThoseOf(HANDLE file) const;

  // Gives the file at `path` these rules, its folder's inherited ones
  // merged in unless they are protected. 0 or the Windows error.
  uint32_t ApplyTo(const std::wstring& path) const;

  bool IsProtected() const { return protected_; }
  // The entries set on the file itself (a missing list: none).
  const ACL* Dacl() const;

 private:
  OwnAccessRules() = default;
  std::vector<uint64_t> acl_;  // an ACL, aligned as one must be
  bool present_ = true;
  bool protected_ = false;
};

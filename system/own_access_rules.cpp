/*
 * Copies the part of a file's access list that belongs to the file itself, so that it can be
 * compared with another file's or given to one. Of reads by path and AreThoseOf by open handle;
 * both filter what Windows returns through FromDacl, so a comparison sets like against like. The
 * copy lives in the object's own buffer and outlasts the security descriptor it was read from.
 * ApplyTo hands that copy back to Windows.
 */
#include "system/own_access_rules.h"

#include <aclapi.h>

#include <cstring>


namespace {

// Windows allocates the descriptor and leaves its release to the caller through LocalFree. The
// list it returns points into that same block, so the block must live until FromDacl has copied
// the entries.
struct LocalMemory {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

}  // namespace

std::shared_ptr<const OwnAccessRules> OwnAccessRules::FromDacl(const ACL* dacl, bool present, bool isProtected) {
  std::shared_ptr<OwnAccessRules> rules(new OwnAccessRules());
  rules->protected_ = isProtected;
  // A null list is treated like an absent one. Dacl() then returns nullptr, and ApplyTo sets a
  // null list, which grants everyone access; an empty list would grant nobody any.
  if (!present || dacl == nullptr) {
    rules->present_ = false;
    return rules;
  }
  ACL_SIZE_INFORMATION size{};
  if (!::GetAclInformation(const_cast<ACL*>(dacl), &size, sizeof size, AclSizeInformation)) return nullptr;
  // Rounds the bytes in use up to whole 8-byte units and adds one spare: 52 bytes give 7 + 1
  // units, 64 bytes. The kept entries are at most those of the source, so they fit.
  rules->acl_.assign((size.AclBytesInUse + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1, 0);
  ACL* own = reinterpret_cast<ACL*>(rules->acl_.data());
  if (!::InitializeAcl(own, static_cast<DWORD>(rules->acl_.size() * sizeof(uint64_t)), dacl->AclRevision)) {
    return nullptr;
  }
  bool anyOwn = false;
  for (DWORD i = 0; i < size.AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(const_cast<ACL*>(dacl), i, &ace)) return nullptr;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
    // A protected list is kept whole: its inherited entries are copies the
    // file no longer takes from its folder.
    if (!isProtected && (header->AceFlags & INHERITED_ACE)) continue;
    // MAXDWORD appends at the end, so the kept entries stay in their source order, on which the
    // outcome of an access check depends.
    if (!::AddAce(own, dacl->AclRevision, MAXDWORD, ace, header->AceSize)) return nullptr;
    anyOwn = true;
  }
  // A protected list without entries is still a rule, as it denies everyone, so it is returned and
  // not taken for "nothing of its own".
  if (!anyOwn && !isProtected) return nullptr;
  return rules;
}

std::shared_ptr<const OwnAccessRules> OwnAccessRules::Of(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
    return nullptr;
  }
  const std::unique_ptr<void, LocalMemory> owned(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision)) return nullptr;
  return FromDacl(dacl, (control & SE_DACL_PRESENT) != 0, (control & SE_DACL_PROTECTED) != 0);
}

bool OwnAccessRules::AreThoseOf(HANDLE file) const {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, LocalMemory> owned(descriptor);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor, &control, &revision)) return false;
  const auto theirs = FromDacl(dacl, (control & SE_DACL_PRESENT) != 0, (control & SE_DACL_PROTECTED) != 0);
  // A null here means that the file has only inherited rules or that its list could not be copied;
  // either way the answer is false, never a match.
  if (!theirs || theirs->protected_ != protected_ || theirs->present_ != present_) return false;
  // Both lists are missing here, so they agree, and there is no header for the calls below to
  // read.
  if (!present_) return true;
  const ACL* mine = Dacl();
  const ACL* other = theirs->Dacl();
  ACL_SIZE_INFORMATION mineSize{};
  ACL_SIZE_INFORMATION otherSize{};
  if (!::GetAclInformation(const_cast<ACL*>(mine), &mineSize, sizeof mineSize, AclSizeInformation) ||
      !::GetAclInformation(const_cast<ACL*>(other), &otherSize, sizeof otherSize, AclSizeInformation)) {
    return false;
  }
  // The entries follow the header; their order is part of what they say.
  return mineSize.AceCount == otherSize.AceCount && mineSize.AclBytesInUse == otherSize.AclBytesInUse &&
         std::memcmp(mine + 1, other + 1, mineSize.AclBytesInUse - sizeof(ACL)) == 0;
}

const ACL* OwnAccessRules::Dacl() const {
  return present_ ? reinterpret_cast<const ACL*>(acl_.data()) : nullptr;
}

uint32_t OwnAccessRules::ApplyTo(const std::wstring& path) const {
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  // By name: only then does Windows merge in what the folder hands down.
  return ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, what, nullptr, nullptr,
                                 const_cast<ACL*>(Dacl()), nullptr);
}

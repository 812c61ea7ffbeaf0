#include "container/signature_verdict.h"

#include "common/text.h"
#include "container/certificate_table.h"

namespace {

// WinVerifyTrust's results that speak of the certificates, the chain or the
// machine's policy: each is given only once the signature has been read and
// checked against the file's digest.
constexpr uint32_t kTrustSubjectNotTrusted = 0x800B0004;  // TRUST_E_SUBJECT_NOT_TRUSTED
constexpr uint32_t kCertExpired = 0x800B0101;             // CERT_E_EXPIRED, first of the CERT_E_ range
constexpr uint32_t kCertInvalidName = 0x800B0114;         // CERT_E_INVALID_NAME, last of it
constexpr uint32_t kTrustCertSignature = 0x80096004;      // TRUST_E_CERT_SIGNATURE: a certificate's own signature
constexpr uint32_t kTrustBasicConstraints = 0x80096019;   // TRUST_E_BASIC_CONSTRAINTS
constexpr uint32_t kCryptSecuritySettings = 0x80092026;   // CRYPT_E_SECURITY_SETTINGS: the admin's policy
// The signature was read and checked, and the file's digest differs from
// the one it signed.
constexpr uint32_t kTrustBadDigest = 0x80096010;  // TRUST_E_BAD_DIGEST

}  // namespace

SignaturePresence SignaturePresenceOf(const PayloadLocation& where, const unsigned char* certificateHead) {
  if (!where.securityEntryRead || (where.security.tableStart == 0 && where.security.tableSize == 0)) {
    return SignaturePresence::kNone;
  }
  if (!where.signedFile) return SignaturePresence::kDamagedEntry;
  if (!certificateHead || !BeginsWithSignature(certificateHead, where.security.tableSize)) {
    return SignaturePresence::kDamagedTable;
  }
  return SignaturePresence::kTable;
}

TrustAnswer ClassifyTrustResult(uint32_t result) {
  if (result == 0) return TrustAnswer::kMatchesTrusted;
  // The CERT_E_ range (0x800B0101 to 0x800B0114) holds the chain's faults:
  // expired, revoked, untrusted root or CA, wrong use, explicit distrust,
  // and TRUST_E_FAIL among them. TRUST_E_NOSIGNATURE (0x800B0100) lies just
  // before it, and TRUST_E_BAD_DIGEST (0x80096010) far from it.
  if (result >= kCertExpired && result <= kCertInvalidName) return TrustAnswer::kMatchesUntrusted;
  switch (result) {
    case kTrustSubjectNotTrusted:
    case kTrustCertSignature:
    case kTrustBasicConstraints:
    case kCryptSecuritySettings:
      return TrustAnswer::kMatchesUntrusted;
    default:
      return TrustAnswer::kDoesNotMatch;
  }
}

SignatureVerdict VerdictOf(SignaturePresence presence, uint32_t trustResult) {
  switch (presence) {
    case SignaturePresence::kNone:
      return SignatureVerdict::kUnsigned;
    case SignaturePresence::kDamagedEntry:
    case SignaturePresence::kDamagedTable:
      return SignatureVerdict::kDoesNotMatch;
    case SignaturePresence::kTable:
      break;
  }
  switch (ClassifyTrustResult(trustResult)) {
    case TrustAnswer::kMatchesTrusted:
      return SignatureVerdict::kMatches;
    case TrustAnswer::kMatchesUntrusted:
      return SignatureVerdict::kMatchesUntrusted;
    case TrustAnswer::kDoesNotMatch:
      break;
  }
  return SignatureVerdict::kDoesNotMatch;
}

bool SignatureWasRead(uint32_t trustResult) {
  return ClassifyTrustResult(trustResult) != TrustAnswer::kDoesNotMatch || trustResult == kTrustBadDigest;
}

std::wstring SignerText(const SignatureCheck& check) {
  if (!check.signer.empty()) return L"signed by " + check.signer;
  if (check.presence != SignaturePresence::kTable || check.verdict == SignatureVerdict::kDoesNotMatch) return {};
  return L"signed by an unnamed signer";
}

std::wstring MismatchText(const SignatureCheck& check) {
  std::wstring text = L"the signature does not match the file";
  if (check.openError != 0) return text;
  if (check.presence == SignaturePresence::kDamagedEntry) {
    text += L": its Security entry names no certificate table at the end of the file";
  } else if (check.presence == SignaturePresence::kDamagedTable) {
    text += L": its certificate table does not begin with a signature";
  }
  return text;
}

std::wstring SignatureTraceText(const SignatureCheck& check) {
  switch (check.verdict) {
    case SignatureVerdict::kUnsigned:
      return L"not signed";
    case SignatureVerdict::kMatches:
      return SignerText(check) + L", the signature matches the file";
    case SignatureVerdict::kMatchesUntrusted:
      return SignerText(check) + L", the signature matches the file; its chain is not trusted here (" +
             ErrorCodeText(check.result) + L")";
    case SignatureVerdict::kDoesNotMatch:
      break;
  }
  const std::wstring signer = SignerText(check);
  std::wstring text = (signer.empty() ? std::wstring() : signer + L", ") + MismatchText(check);
  if (check.result != 0) text += L" (" + ErrorCodeText(check.result) + L")";
  return text;
}

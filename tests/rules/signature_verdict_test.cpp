// What a program's own signature means for a run: WinVerifyTrust's answers
// sorted into "the file is as signed" and "it is not", whatever Windows
// thinks of the signer; the headers' claim; and the texts that the trace,
// the record and the explanation show.

#include <gtest/gtest.h>

#include <cstdint>

#include "container/certificate_table.h"
#include "container/signature_verdict.h"

namespace {

struct NamedResult {
  const char* name;
  uint32_t result;
  TrustAnswer answer;
};

// Every result named in the Windows headers near the ones a signed file can
// meet, and a few it cannot, each with what it says about the file.
const NamedResult kResults[] = {
    {"ERROR_SUCCESS", 0x00000000, TrustAnswer::kMatchesTrusted},
    // The file is not what was signed, or its signature cannot be read or
    // checked: the run must not go on.
    {"TRUST_E_BAD_DIGEST", 0x80096010, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_NOSIGNATURE", 0x800B0100, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_SUBJECT_FORM_UNKNOWN", 0x800B0003, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_PROVIDER_UNKNOWN", 0x800B0001, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_ACTION_UNKNOWN", 0x800B0002, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_SYSTEM_ERROR", 0x80096001, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_NO_SIGNER_CERT", 0x80096002, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_COUNTER_SIGNER", 0x80096003, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_TIME_STAMP", 0x80096005, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_MALFORMED_SIGNATURE", 0x80096011, TrustAnswer::kDoesNotMatch},
    {"TRUST_E_FINANCIAL_CRITERIA", 0x8009601E, TrustAnswer::kDoesNotMatch},
    {"NTE_BAD_SIGNATURE", 0x80090006, TrustAnswer::kDoesNotMatch},
    {"CRYPT_E_ASN1_BADTAG", 0x8009310B, TrustAnswer::kDoesNotMatch},
    {"CRYPT_E_BAD_MSG", 0x8009200D, TrustAnswer::kDoesNotMatch},
    {"CRYPT_E_FILE_ERROR", 0x80092003, TrustAnswer::kDoesNotMatch},
    {"CRYPT_E_HASH_VALUE", 0x80091007, TrustAnswer::kDoesNotMatch},
    {"E_INVALIDARG", 0x80070057, TrustAnswer::kDoesNotMatch},
    {"HRESULT of ERROR_SHARING_VIOLATION", 0x80070020, TrustAnswer::kDoesNotMatch},
    {"ERROR_MOD_NOT_FOUND (wintrust.dll could not be loaded)", 126, TrustAnswer::kDoesNotMatch},
    {"ERROR_PROC_NOT_FOUND", 127, TrustAnswer::kDoesNotMatch},
    {"a result never seen", 0x12345678, TrustAnswer::kDoesNotMatch},
    // The file is as signed; the certificates or the machine's policy are
    // Windows' and the caller's business.
    {"CERT_E_UNTRUSTEDROOT", 0x800B0109, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_CHAINING", 0x800B010A, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_UNTRUSTEDTESTROOT", 0x800B010D, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_UNTRUSTEDCA", 0x800B0112, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_EXPIRED", 0x800B0101, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_VALIDITYPERIODNESTING", 0x800B0102, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_ROLE", 0x800B0103, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_PATHLENCONST", 0x800B0104, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_CRITICAL", 0x800B0105, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_PURPOSE", 0x800B0106, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_ISSUERCHAINING", 0x800B0107, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_MALFORMED", 0x800B0108, TrustAnswer::kMatchesUntrusted},
    {"TRUST_E_FAIL", 0x800B010B, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_REVOKED", 0x800B010C, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_REVOCATION_FAILURE", 0x800B010E, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_CN_NO_MATCH", 0x800B010F, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_WRONG_USAGE", 0x800B0110, TrustAnswer::kMatchesUntrusted},
    {"TRUST_E_EXPLICIT_DISTRUST", 0x800B0111, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_INVALID_POLICY", 0x800B0113, TrustAnswer::kMatchesUntrusted},
    {"CERT_E_INVALID_NAME", 0x800B0114, TrustAnswer::kMatchesUntrusted},
    {"TRUST_E_SUBJECT_NOT_TRUSTED", 0x800B0004, TrustAnswer::kMatchesUntrusted},
    {"TRUST_E_CERT_SIGNATURE", 0x80096004, TrustAnswer::kMatchesUntrusted},
    {"TRUST_E_BASIC_CONSTRAINTS", 0x80096019, TrustAnswer::kMatchesUntrusted},
    {"CRYPT_E_SECURITY_SETTINGS", 0x80092026, TrustAnswer::kMatchesUntrusted},
    // Just outside the CERT_E_ range.
    {"0x800B0115, past CERT_E_INVALID_NAME", 0x800B0115, TrustAnswer::kDoesNotMatch},
};

TEST(SignatureVerdictTest, WinVerifyTrustResultsSortIntoIntegrityAndTrust) {
  for (const NamedResult& r : kResults) {
    EXPECT_EQ(ClassifyTrustResult(r.result), r.answer) << r.name;
  }
}

TEST(SignatureVerdictTest, VerdictFollowsTheHeadersThenTheAnswer) {
  const struct {
    const char* what;
    SignaturePresence presence;
    uint32_t result;
    SignatureVerdict verdict;
  } cases[] = {
      {"unsigned", SignaturePresence::kNone, 0, SignatureVerdict::kUnsigned},
      // An unsigned file is not handed to Windows: whatever it would say.
      {"unsigned, any result", SignaturePresence::kNone, 0x800B0100, SignatureVerdict::kUnsigned},
      {"table, matches", SignaturePresence::kTable, 0, SignatureVerdict::kMatches},
      {"table, untrusted root", SignaturePresence::kTable, 0x800B0109, SignatureVerdict::kMatchesUntrusted},
      {"table, bad digest", SignaturePresence::kTable, 0x80096010, SignatureVerdict::kDoesNotMatch},
      {"table, unreadable", SignaturePresence::kTable, 0x800B0100, SignatureVerdict::kDoesNotMatch},
      {"damaged entry", SignaturePresence::kDamagedEntry, 0, SignatureVerdict::kDoesNotMatch},
      {"damaged table", SignaturePresence::kDamagedTable, 0, SignatureVerdict::kDoesNotMatch},
      {"damaged entry, untrusted", SignaturePresence::kDamagedEntry, 0x800B0109, SignatureVerdict::kDoesNotMatch},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VerdictOf(c.presence, c.result), c.verdict) << c.what;
  }
  EXPECT_TRUE(StopsTheRun(SignatureVerdict::kDoesNotMatch));
  EXPECT_FALSE(StopsTheRun(SignatureVerdict::kUnsigned));
  EXPECT_FALSE(StopsTheRun(SignatureVerdict::kMatches));
  EXPECT_FALSE(StopsTheRun(SignatureVerdict::kMatchesUntrusted));
}

// The table's first 8 bytes: length, revision, type.
struct Head {
  unsigned char bytes[kCertificateHeaderSize];
};
Head MakeHead(uint32_t length, uint16_t revision, uint16_t type) {
  return {{static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
           static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24),
           static_cast<unsigned char>(revision), static_cast<unsigned char>(revision >> 8),
           static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8)}};
}

TEST(SignatureVerdictTest, PresenceIsWhatTheSecurityEntryAndTheTableClaim) {
  const Head signature = MakeHead(0x5F9, 0x0200, 2);  // osslsigncode's form: the table rounds it up to 8
  const struct {
    const char* what;
    bool entryRead;
    uint32_t start, size;
    bool table;
    const Head* head;
    SignaturePresence presence;
  } cases[] = {
      {"not a PE image", false, 0, 0, false, nullptr, SignaturePresence::kNone},
      {"cleared entry", true, 0, 0, false, nullptr, SignaturePresence::kNone},
      {"signature at the end", true, 0x4000, 0x600, true, &signature, SignaturePresence::kTable},
      {"entry naming no table", true, 0x4000, 0x600, false, &signature, SignaturePresence::kDamagedEntry},
      {"size alone", true, 0, 0x600, false, nullptr, SignaturePresence::kDamagedEntry},
      {"start alone", true, 0x4000, 0, false, nullptr, SignaturePresence::kDamagedEntry},
      {"table whose start could not be read", true, 0x4000, 0x600, true, nullptr, SignaturePresence::kDamagedTable},
  };
  for (const auto& c : cases) {
    PayloadLocation where;
    where.securityEntryRead = c.entryRead;
    where.security.tableStart = c.start;
    where.security.tableSize = c.size;
    where.signedFile = c.table;
    EXPECT_EQ(SignaturePresenceOf(where, c.head ? c.head->bytes : nullptr), c.presence) << c.what;
  }
}

// Only a revision 2.0 PKCS #7 entry that lies within the table goes to
// Windows' parser (Wine's crashes on an X.509 entry, for one).
TEST(SignatureVerdictTest, OnlyAPkcs7SignatureWithinTheTableIsHandedOn) {
  constexpr uint32_t kTable = 0x600;
  const struct {
    const char* what;
    Head head;
    bool signature;
  } cases[] = {
      {"PKCS #7, revision 2.0, filling the table", MakeHead(kTable, 0x0200, 2), true},
      {"PKCS #7, padded to 8 by the table", MakeHead(kTable - 7, 0x0200, 2), true},
      {"one byte of signature", MakeHead(9, 0x0200, 2), true},
      {"header alone", MakeHead(8, 0x0200, 2), false},
      {"length 0", MakeHead(0, 0x0200, 2), false},
      {"longer than the table", MakeHead(kTable + 1, 0x0200, 2), false},
      {"length wraps", MakeHead(0xFFFFFFFF, 0x0200, 2), false},
      {"X.509 certificate", MakeHead(kTable, 0x0200, 1), false},
      {"reserved type", MakeHead(kTable, 0x0200, 3), false},
      {"terminal server type", MakeHead(kTable, 0x0200, 4), false},
      {"type 0", MakeHead(kTable, 0x0200, 0), false},
      {"revision 1.0", MakeHead(kTable, 0x0100, 2), false},
      {"revision 0", MakeHead(kTable, 0, 2), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BeginsWithSignature(c.head.bytes, kTable), c.signature) << c.what;
    PayloadLocation where;
    where.securityEntryRead = true;
    where.signedFile = true;
    where.security.tableStart = 0x4000;
    where.security.tableSize = kTable;
    EXPECT_EQ(SignaturePresenceOf(where, c.head.bytes),
              c.signature ? SignaturePresence::kTable : SignaturePresence::kDamagedTable)
        << c.what;
  }
}

// Only a signature Windows read whole carries a signer's name worth showing.
TEST(SignatureVerdictTest, SignerIsReadOnlyFromASignatureWindowsRead) {
  EXPECT_TRUE(SignatureWasRead(0));
  EXPECT_TRUE(SignatureWasRead(0x800B0109));  // CERT_E_UNTRUSTEDROOT
  EXPECT_TRUE(SignatureWasRead(0x80096010));  // TRUST_E_BAD_DIGEST
  EXPECT_FALSE(SignatureWasRead(0x800B0100));  // TRUST_E_NOSIGNATURE
  EXPECT_FALSE(SignatureWasRead(0x8009310B));  // CRYPT_E_ASN1_BADTAG
  EXPECT_FALSE(SignatureWasRead(126));         // wintrust.dll not loaded
}

TEST(SignatureVerdictTest, TextsNameTheSignerAndTheResult) {
  SignatureCheck check;
  EXPECT_EQ(SignatureTraceText(check), L"not signed");

  check = {SignaturePresence::kTable, SignatureVerdict::kMatches, 0, L"Quorvex Ltd"};
  EXPECT_EQ(SignatureTraceText(check), L"signed by Quorvex Ltd, the signature matches the file");

  check = {SignaturePresence::kTable, SignatureVerdict::kMatchesUntrusted, 0x800B0109, L"Quorvex Ltd"};
  EXPECT_EQ(SignatureTraceText(check),
            L"signed by Quorvex Ltd, the signature matches the file; its chain is not trusted here (0x800B0109)");

  check = {SignaturePresence::kTable, SignatureVerdict::kDoesNotMatch, 0x80096010, L"Quorvex Ltd"};
  EXPECT_EQ(MismatchText(check), L"the signature does not match the file");
  EXPECT_EQ(SignatureTraceText(check), L"signed by Quorvex Ltd, the signature does not match the file (0x80096010)");

  // No name where Windows could not read the signature; a matching one
  // whose name cannot be read is still signed.
  check = {SignaturePresence::kTable, SignatureVerdict::kDoesNotMatch, 0x8009310B, L""};
  EXPECT_EQ(SignerText(check), L"");
  EXPECT_EQ(SignatureTraceText(check), L"the signature does not match the file (0x8009310B)");
  check = {SignaturePresence::kTable, SignatureVerdict::kMatches, 0, L""};
  EXPECT_EQ(SignatureTraceText(check), L"signed by an unnamed signer, the signature matches the file");

  check = {SignaturePresence::kDamagedEntry, SignatureVerdict::kDoesNotMatch, 0, L""};
  EXPECT_EQ(MismatchText(check),
            L"the signature does not match the file: its Security entry names no certificate table at the end "
            L"of the file");
  EXPECT_EQ(SignatureTraceText(check), MismatchText(check));

  check = {SignaturePresence::kDamagedTable, SignatureVerdict::kDoesNotMatch, 0, L""};
  EXPECT_EQ(MismatchText(check),
            L"the signature does not match the file: its certificate table does not begin with a signature");
  EXPECT_EQ(SignatureTraceText(check), MismatchText(check));

  // A program that started signed and whose file cannot be opened: the
  // error says why, not the Security entry.
  check = {SignaturePresence::kDamagedEntry, SignatureVerdict::kDoesNotMatch, 32, L"", 32};
  EXPECT_EQ(MismatchText(check), L"the signature does not match the file");
  EXPECT_EQ(SignatureTraceText(check), L"the signature does not match the file (32)");
}

}  // namespace

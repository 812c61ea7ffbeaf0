#pragma once
// What a program file's own code signature says, and what a run does about
// it. The check is about integrity: the file is what its signer signed.
// Whether the signer deserves trust is left to Windows and to whoever starts
// the patch. The one rule that the run, its trace line and the pack tool's
// explanation all read. Pure (no Windows calls).

#include <cstdint>
#include <string>

#include "container/payload_location.h"

// What the file's headers claim.
enum class SignaturePresence {
  kNone,          // no Security entry (or not a PE image): an unsigned file
  kTable,         // a signature in a certificate table behind the image, ending the file
  kDamagedEntry,  // a Security entry that names no such table
  kDamagedTable,  // a table that does not begin with a signature Windows checks
};

// From the Security entry as LocatePayload read it and, when it names a
// table, the table's first kCertificateHeaderSize bytes (nullptr when they
// could not be read).
SignaturePresence SignaturePresenceOf(const PayloadLocation& where, const unsigned char* certificateHead);

// The three kinds of answer that WinVerifyTrust gives on a file that carries
// a certificate table.
enum class TrustAnswer {
  kMatchesTrusted,    // 0: the file is as signed, and the chain is trusted
  kMatchesUntrusted,  // the file is as signed; the chain or the policy is not trusted
  kDoesNotMatch,      // the digest differs, or the signature cannot be read or checked
};

// Only results that speak of the certificates or of the machine's trust
// policy count as "matches, not trusted": Windows reports the first step
// that failed, and it reads the signature and compares the file's digest
// (TRUST_E_NOSIGNATURE, TRUST_E_BAD_DIGEST) before it judges the chain, so a
// chain's result comes only for a file that is as signed. Every other
// result, including one this rule has never seen, means the file cannot be
// taken as what was signed.
TrustAnswer ClassifyTrustResult(uint32_t result);

enum class SignatureVerdict {
  kUnsigned,          // runs as every unsigned patch
  kMatches,           // runs; the trace names the signer
  kMatchesUntrusted,  // runs; the trace names the signer and the trust result
  kDoesNotMatch,      // ends the run with code 6 before anything of the payload is read
};

// What one check of a file found: the verdict, WinVerifyTrust's result
// (0 when it was not asked or said nothing else) and the signer's name
// (empty when the signature names none that can be read).
struct SignatureCheck {
  SignaturePresence presence = SignaturePresence::kNone;
  SignatureVerdict verdict = SignatureVerdict::kUnsigned;
  uint32_t result = 0;
  std::wstring signer;
  uint32_t openError = 0;  // the file could not be opened: nothing was read
};

// The verdict from the headers' claim and, for a certificate table,
// WinVerifyTrust's result. A damaged Security entry or table never matches
// and is not handed to Windows at all: the run would read its payload from
// bytes that no signature bounds, and a system parser need not be trusted
// with a table that is not even in its form.
SignatureVerdict VerdictOf(SignaturePresence presence, uint32_t trustResult);

// Whether Windows read the signature whole: it matched, only its chain or
// policy failed, or only the file's digest differs. Only then is the
// signer's name read from it.
bool SignatureWasRead(uint32_t trustResult);

inline bool StopsTheRun(SignatureVerdict verdict) { return verdict == SignatureVerdict::kDoesNotMatch; }

// A program whose signature matches installs only the payload that the
// signature covers: no archive that lies beside it stands in for a payload
// that cannot be copied out.
inline bool InstallsOnlyOwnPayload(SignatureVerdict verdict) {
  return verdict == SignatureVerdict::kMatches || verdict == SignatureVerdict::kMatchesUntrusted;
}

// "signed by <signer>" ("by an unnamed signer" where a signature that
// matches names none that can be read); empty for a signature that does not
// match and names no signer, and for a damaged Security entry or table.
std::wstring SignerText(const SignatureCheck& check);

// For the result record's ErrorDetail, before the Windows error:
// "the signature does not match the file", and for a damaged Security entry
// or table in a file that could be read, the reason.
std::wstring MismatchText(const SignatureCheck& check);

// The run's trace line, without its "Vesk : " prefix: "not signed", or who
// signed it and whether the signature matches the file (with WinVerifyTrust's
// result where it is not 0); for a damaged Security entry or table,
// MismatchText.
std::wstring SignatureTraceText(const SignatureCheck& check);

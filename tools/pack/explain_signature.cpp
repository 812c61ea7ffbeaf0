/*
 * Puts the result of a signature check on a patch program into words. ExplainSignature has
 * CheckFileSignature do the check and appends one line for its verdict. The verdicts that let a
 * run go on return 0 from inside the switch; only a mismatch leaves it, adds the warning and
 * returns 1.
 */
#include "tools/pack/explain_signature.h"

#include "container/signature_check.h"
#include "update/result_log.h"

namespace {

// "(<code>: <system message>)" of WinVerifyTrust's result.
std::wstring ResultText(uint32_t result) { return L" (" + ErrorDetailText(result) + L")"; }

}  // namespace

size_t ExplainSignature(const std::wstring& program, std::wstring* text) {
  const SignatureCheck check = CheckFileSignature(program);
  // Tested before the verdict: a file that could not be opened says nothing about its signature,
  // so no warning is counted.
  if (check.openError != 0) {
    *text += L"signature: not read (" + ErrorDetailText(check.openError) + L")\n";
    return 0;
  }
  switch (check.verdict) {
    case SignatureVerdict::kUnsigned:
      *text += L"signature: none (a run checks no signature)\n";
      return 0;
    case SignatureVerdict::kMatches:
      *text += L"signature: " + SignerText(check) + L"; it matches the file, and this machine trusts its chain\n";
      return 0;
    case SignatureVerdict::kMatchesUntrusted:
      *text += L"signature: " + SignerText(check) +
               L"; it matches the file, but this machine does not trust its chain" + ResultText(check.result) +
               L"; a run goes on and names the signer\n";
      return 0;
    case SignatureVerdict::kDoesNotMatch:
      break;
  }
  // The signer may be empty, and then its separator is left out too.
  const std::wstring signer = SignerText(check);
  *text += L"signature: " + (signer.empty() ? std::wstring() : signer + L"; ") + MismatchText(check) +
           (check.result != 0 ? ResultText(check.result) : std::wstring()) + L"\n";
  *text += L"warning: signature: it does not match the file: a run ends with code 6 before it uses anything the "
           L"file carries\n";
  return 1;
}

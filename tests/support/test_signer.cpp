/*
 * Runs openssl and osslsigncode as host commands, on Windows paths first turned into host paths.
 * The constructor makes the certificate and key that Sign and Verify use, and records a failure
 * only in problem_, so callers need to look at problem() first.
 */
#include "tests/support/test_signer.h"

#include "tests/support/host_command.h"

TestSigner::TestSigner() {
  const std::string folder = HostPath(dir_.path());
  if (folder.empty()) {
    problem_ = "the test does not run under Wine: no host path for " + std::string(dir_.path().begin(), dir_.path().end());
    return;
  }
  certificate_ = folder + "/signer.pem";
  key_ = folder + "/signer.key";
  std::string output;
  const int status = RunHostScript(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Tessara test signer'"
      " -addext extendedKeyUsage=codeSigning -keyout " + ShellQuoted(key_) + " -out " + ShellQuoted(certificate_),
      &output);
  if (status != 0) problem_ = "openssl could not make a certificate (status " + std::to_string(status) + "): " + output;
}

// Signs into a neighbouring ".signed" file and moves it over the program only if signing
// succeeded, so a failed signing leaves the program unchanged.
bool TestSigner::Sign(const std::wstring& program, std::string* output) const {
  const std::string path = HostPath(program);
  return !path.empty() &&
         RunHostScript("osslsigncode sign -certs " + ShellQuoted(certificate_) + " -key " + ShellQuoted(key_) +
                           " -n 'Test patch' -in " + ShellQuoted(path) + " -out " + ShellQuoted(path + ".signed") +
                           " && mv " + ShellQuoted(path + ".signed") + " " + ShellQuoted(path),
                       output) == 0;
}

// The certificate is self-signed (-x509), so it serves as its own CA file here.
bool TestSigner::Verify(const std::wstring& program, std::string* output) const {
  const std::string path = HostPath(program);
  return !path.empty() &&
         RunHostScript("osslsigncode verify -CAfile " + ShellQuoted(certificate_) + " -in " + ShellQuoted(path),
                       output) == 0;
}

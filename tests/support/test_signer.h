#pragma once
// Code signing for tests: a throw-away certificate and key made at test time
// in the signer's own temporary folder (openssl), and signing and checking
// with osslsigncode, as a patch author would after packing.

#include <string>

#include "tests/support/temp_dir.h"

class TestSigner {
 public:
  TestSigner();  // makes the certificate and key

  // Empty when the certificate is ready, else what went wrong.
  const std::string& problem() const { return problem_; }

  // Signs the program file in place; true on success (output says why not).
  bool Sign(const std::wstring& program, std::string* output) const;
  // osslsigncode verify against the certificate; true when it accepts.
  bool Verify(const std::wstring& program, std::string* output) const;

 private:
  TempDir dir_;
  std::string certificate_;  // host paths
  std::string key_;
  std::string problem_;
};

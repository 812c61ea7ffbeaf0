#pragma once
// SHA-256 through the system's cryptography (BCrypt), for the hashes that a
// delta entry records of its base and of the file that it makes.

#include <windows.h>
#include <bcrypt.h>

#include <cstddef>

#include "container/delta_format.h"

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False when the system refused; then Finish fails too.
  bool ok() const { return hash_ != nullptr; }
  void Update(const void* data, size_t n);
  bool Finish(Sha256Digest* digest);

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  bool failed_ = false;
};

// The hash of bytes in memory (a mapped file, say); false when the system refused.
bool HashBytes(const void* data, size_t n, Sha256Digest* digest);

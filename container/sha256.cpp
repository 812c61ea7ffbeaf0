/*
 * Streams data through one BCrypt hash object. Failures stay in the object: a failed constructor
 * leaves a null hash, a failed Update sets a flag, and either makes later updates do nothing and
 * Finish return false. So callers may check Finish alone.
 */
#include "container/sha256.h"

#include <algorithm>

Sha256::Sha256() {
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    algorithm_ = nullptr;
    return;
  }
  if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) hash_ = nullptr;
}

Sha256::~Sha256() {
  // The hash object goes before the provider that it was created from.
  if (hash_ != nullptr) ::BCryptDestroyHash(hash_);
  if (algorithm_ != nullptr) ::BCryptCloseAlgorithmProvider(algorithm_, 0);
}

void Sha256::Update(const void* data, size_t n) {
  auto* p = static_cast<unsigned char*>(const_cast<void*>(data));  // BCrypt only reads it
  while (hash_ != nullptr && !failed_ && n > 0) {
    // BCryptHashData takes a 32-bit length, so a larger size would be cut by the cast; 5 GiB goes
    // in as five pieces.
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(n, 1u << 30));
    failed_ = !BCRYPT_SUCCESS(::BCryptHashData(hash_, p, piece, 0));
    p += piece;
    n -= piece;
  }
}

bool Sha256::Finish(Sha256Digest* digest) {
  return hash_ != nullptr && !failed_ &&
         BCRYPT_SUCCESS(::BCryptFinishHash(hash_, digest->data(), static_cast<ULONG>(digest->size()), 0));
}

bool HashBytes(const void* data, size_t n, Sha256Digest* digest) {
  Sha256 hash;
  hash.Update(data, n);
  return hash.Finish(digest);
}

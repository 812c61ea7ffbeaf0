/*
 * Translates between method numbers and the words the tool prints and accepts, and bounds the
 * level for each method. Naming covers more than parsing: stored, delta and delta-set can be shown
 * but not requested.
 */
#include "tools/pack/methods.h"

#include "container/delta_format.h"
#include "container/zip_records.h"

std::wstring MethodName(uint16_t method) {
  switch (method) {
    case kMethodStored:
      return L"stored";
    case kMethodDeflate:
      return L"deflate";
    case kMethodZstd:
      return L"zstd";
    case kMethodDelta:
      return L"delta";
    case kMethodDeltaSet:
      return L"delta-set";
    default:
      return L"method " + std::to_wstring(method);
  }
}

bool CompressionNamed(const std::wstring& name, Compression* compression) {
  if (name == L"deflate") {
    *compression = kDeflateCompression;
  } else if (name == L"zstd") {
    *compression = {kMethodZstd, kDefaultZstdLevel};
  } else {
    // `*compression` stays as the caller set it.
    return false;
  }
  return true;
}

std::wstring CheckLevel(const Compression& compression) {
  // Deflate's default level, -1, lies outside 1 to 9, so this check suits a level that was asked
  // for.
  const int highest = compression.method == kMethodZstd ? 22 : 9;
  if (compression.level >= 1 && compression.level <= highest) return {};
  return L"--level for " + MethodName(compression.method) + L" is 1 to " + std::to_wstring(highest);
}

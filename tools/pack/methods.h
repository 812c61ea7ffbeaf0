#pragma once
// The compression methods as the pack tool names them: its --method values,
// and what --inspect and --explain show.

#include <cstdint>
#include <string>

#include "container/zip_records.h"

struct Compression {
  uint16_t method;
  int level;  // the compressor's own scale
};

// Deflate at zlib's default level: byte for byte what earlier tools made by
// default, and unpacked by every Tessara program.
constexpr Compression kDeflateCompression{kMethodDeflate, -1};
// Zstandard at 19: the smallest archives below the levels that need a
// window past the reader's 8 MiB bound, and as fast to unpack as any lower
// level; the time goes into packing, which happens once per patch.
constexpr int kDefaultZstdLevel = 19;
// What the tool writes without --method and --level when the stub states
// that it unpacks it (method_choice.h): smaller patches that install faster.
constexpr Compression kDefaultCompression{kMethodZstd, kDefaultZstdLevel};

// "stored", "deflate", "zstd", "delta", or "method N".
std::wstring MethodName(uint16_t method);
// The method a --method value names (deflate or zstd) with its default
// level; false for any other value.
bool CompressionNamed(const std::wstring& name, Compression* compression);
// Empty when `level` suits the method (deflate 1 to 9, zstd 1 to 22), else
// what is wrong with it.
std::wstring CheckLevel(const Compression& compression);

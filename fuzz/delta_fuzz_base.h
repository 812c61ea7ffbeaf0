#pragma once
// The base that the delta fuzz target applies its inputs against, and that
// its seeds are made from.

#include <cstdint>
#include <vector>

inline const std::vector<unsigned char>& DeltaFuzzBase() {
  static const std::vector<unsigned char> base = [] {
    std::vector<unsigned char> b(4096);
    uint32_t x = 12345;
    for (unsigned char& c : b) {
      x = x * 1103515245u + 12345u;
      c = static_cast<unsigned char>(x >> 16);
    }
    return b;
  }();
  return base;
}

#pragma once
// A sink that keeps every byte written to it, and counts the writes.

#include <cstddef>
#include <string>

#include "container/byte_stream.h"

class StringSink : public ByteSink {
 public:
  bool Write(const void* data, size_t n) override {
    bytes.append(static_cast<const char*>(data), n);
    ++writes;
    return true;
  }
  std::string bytes;
  int writes = 0;
};

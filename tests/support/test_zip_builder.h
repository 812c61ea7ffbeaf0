#pragma once
// Builds ZIP archives in memory for tests, including ones no honest writer
// makes: wrong CRC or sizes, odd methods and flags, hostile names. No
// Windows calls, so native tests use it too.

#include <cstdint>
#include <string>
#include <vector>

struct TestZipEntry {
  std::string name;
  std::string data;
  // 8 deflates the data, 93 makes it one Zstandard frame; any other value
  // stores it as given.
  uint16_t method = 8;
  uint16_t flags = 0;
  uint16_t madeBy = 20;  // host 0: attributes are Windows attributes
  uint32_t externalAttributes = 0;
  uint16_t dosTime = 0x6000;  // 12:00:00
  uint16_t dosDate = 0x5821;  // 2024-01-01
  bool badCrc = false;
  int64_t sizeDelta = 0;  // added to the recorded uncompressed size
  // When not empty, written as the entry's data instead of compressing
  // `data` (a crafted or cut stream); CRC and size still describe `data`.
  std::string stored = {};
};

std::string BuildTestZip(const std::vector<TestZipEntry>& entries, const std::string& comment = {});

// `data` as one Zstandard frame (level 3, with its size, no checksum).
std::string ZstdFrame(const std::string& data);
// `data` as one Zstandard frame of raw blocks whose header asks for a window
// of 2^windowLog bytes and names no size (as a streaming writer makes it).
std::string ZstdRawFrame(const std::string& data, int windowLog);

// Bytes that look random but are the same on every run (incompressible).
std::string PseudoRandomBytes(size_t n, uint32_t seed);

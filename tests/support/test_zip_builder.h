#pragma once
// Builds ZIP archives in memory for tests, including ones no honest writer
// makes: wrong CRC or sizes, odd methods and flags, hostile names, ZIP64
// records where no limit needs them and ZIP64 records that lie. No Windows
// calls, so native tests use it too.

#include <cstdint>
#include <string>
#include <vector>

// Central header fields that a ZIP64 extra block carries (the fixed field
// then holds the marker).
enum TestZip64Field : uint8_t {
  kZip64Size = 1,
  kZip64Compressed = 2,
  kZip64Offset = 4,
  kZip64Disk = 8,
};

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

  // ZIP64: the central fields in its extra block (TestZip64Field bits),
  // other extra blocks in front of it, bytes cut from the block's end (its
  // length says so), a difference added to each of its 64-bit values, and
  // the disk number that it gives.
  uint8_t zip64Central = 0;
  std::string extraBefore = {};
  size_t zip64Cut = 0;
  int64_t zip64ValueDelta = 0;
  uint32_t zip64Disk = 0;
  // The local header's sizes in a ZIP64 block, and a difference added to
  // the uncompressed size that the local header records.
  bool zip64Local = false;
  int64_t localSizeDelta = 0;
};

// The archive's end: the comment and, when `zip64`, a ZIP64 end record and
// locator, with the classic fields holding markers; the deltas make them lie.
struct TestZipEnd {
  std::string comment = {};
  bool zip64 = false;
  int64_t zip64EntriesDelta = 0;    // added to both ZIP64 entry counts
  int64_t zip64OffsetDelta = 0;     // added to the ZIP64 directory offset
  int64_t locatorDelta = 0;         // added to where the locator says the record is
  uint32_t locatorDisks = 1;
  bool classicEntriesKept = false;  // the classic counts hold the true count, not the marker
};

std::string BuildTestZip(const std::vector<TestZipEntry>& entries, const std::string& comment = {});
std::string BuildTestZip(const std::vector<TestZipEntry>& entries, const TestZipEnd& end);

// `data` as one Zstandard frame (level 3, with its size, no checksum).
std::string ZstdFrame(const std::string& data);
// `data` as one Zstandard frame of raw blocks whose header asks for a window
// of 2^windowLog bytes and names no size (as a streaming writer makes it).
std::string ZstdRawFrame(const std::string& data, int windowLog);

// Bytes that look random but are the same on every run (incompressible).
std::string PseudoRandomBytes(size_t n, uint32_t seed);

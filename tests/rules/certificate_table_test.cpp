// Where a signed program file's own data ends, read from PE headers made up
// in memory: a table behind the image that ends at the file's end counts,
// every damaged Security entry reads as no signature, and no header field can
// make the rule read past the bytes it was given (the sanitizers watch); and
// where the payload lies: between the offset the trailer names and the
// trailer that ends the own data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "container/certificate_table.h"
#include "container/payload_location.h"
#include "container/payload_trailer.h"

namespace {

constexpr size_t kPe = 0x80;                // e_lfanew
constexpr size_t kOptional = kPe + 4 + 20;  // optional header
constexpr uint32_t kFileSize = 0x3000;
// Headers 0x400 bytes; .text 0x400-0x1400, .bss without file data, .data
// 0x1400-0x1600: the image ends at 0x1600.
constexpr uint32_t kImageEnd = 0x1600;

void Put16(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

struct Headers {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(0x400);
  size_t security = 0;  // offset of the Security entry
  size_t count = 0;     // offset of NumberOfRvaAndSizes
  size_t sections = 0;  // offset of the section table
};

Headers MakeHeaders(bool plus) {
  Headers h;
  auto& b = h.bytes;
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3c, kPe);
  Put32(b, kPe, 0x00004550);
  Put16(b, kPe + 4, plus ? 0x8664 : 0x14c);
  Put16(b, kPe + 6, 3);  // sections
  const size_t directory = plus ? 112 : 96;
  const size_t optionalSize = directory + 16 * 8;
  Put16(b, kPe + 20, static_cast<uint32_t>(optionalSize));
  Put16(b, kOptional, plus ? 0x20b : 0x10b);
  Put32(b, kOptional + 60, 0x400);  // SizeOfHeaders
  h.count = kOptional + directory - 4;
  Put32(b, h.count, 16);
  h.security = kOptional + directory + 4 * 8;
  h.sections = kOptional + optionalSize;
  const uint32_t raw[3][2] = {{0x400, 0x1000}, {0, 0}, {0x1400, 0x200}};
  for (size_t i = 0; i < 3; ++i) {
    Put32(b, h.sections + i * 40 + 16, raw[i][1]);  // SizeOfRawData
    Put32(b, h.sections + i * 40 + 20, raw[i][0]);  // PointerToRawData
  }
  return h;
}

uint64_t DataEnd(const Headers& h, uint64_t fileSize = kFileSize) {
  return OwnDataEnd(h.bytes.data(), h.bytes.size(), fileSize);
}

TEST(CertificateTableTest, OwnDataEndsWhereAWellPlacedTableBegins) {
  const struct {
    const char* what;
    uint32_t start, size;
    uint32_t expected;
  } cases[] = {
      {"unsigned: entry cleared", 0, 0, kFileSize},
      {"table at the end", 0x2800, 0x800, 0x2800},
      {"table right behind the image", kImageEnd, kFileSize - kImageEnd, kImageEnd},
      // Damaged entries read as no signature.
      {"starts inside a section's data", kImageEnd - 8, kFileSize - kImageEnd + 8, kFileSize},
      {"starts inside the headers", 0x200, kFileSize - 0x200, kFileSize},
      {"starts at the file's first byte", 0, kFileSize, kFileSize},
      {"ends before the end of the file", 0x2800, 0x7f8, kFileSize},
      {"ends past the end of the file", 0x2800, 0x808, kFileSize},
      {"starts past the end of the file", 0x4000, 0x800, kFileSize},
      {"starts at the end of the file, empty", kFileSize, 0, kFileSize},
      {"offset plus size wraps to the end in 32 bits", 0xFFFFF000, 0x4000, kFileSize},
      {"size without an offset", 0, 0x800, kFileSize},
  };
  for (const bool plus : {false, true}) {
    for (const auto& c : cases) {
      Headers h = MakeHeaders(plus);
      Put32(h.bytes, h.security, c.start);
      Put32(h.bytes, h.security + 4, c.size);
      EXPECT_EQ(DataEnd(h), c.expected) << c.what << (plus ? " (PE32+)" : " (PE32)");
    }
  }
}

// A file past 4 GiB whose entry would name a table at its end if its size
// were cut to 32 bits: no table there, all of the file is its own data.
TEST(CertificateTableTest, FilesPast4GiBKeepTheirWholeSize) {
  const uint64_t size = (uint64_t{1} << 32) + kFileSize;
  for (const bool plus : {false, true}) {
    Headers h = MakeHeaders(plus);
    Put32(h.bytes, h.security, 0x2800);
    Put32(h.bytes, h.security + 4, 0x800);
    EXPECT_EQ(DataEnd(h, size), size) << (plus ? "PE32+" : "PE32");
    EXPECT_EQ(DataEnd(h), 0x2800u) << (plus ? "PE32+" : "PE32");
  }
}

TEST(CertificateTableTest, ReadsTheEntryAndTheImageEnd) {
  for (const bool plus : {false, true}) {
    Headers h = MakeHeaders(plus);
    Put32(h.bytes, h.security, 0x2800);
    Put32(h.bytes, h.security + 4, 0x800);
    SecurityEntry entry;
    ASSERT_TRUE(ReadSecurityEntry(h.bytes.data(), h.bytes.size(), &entry));
    EXPECT_EQ(entry.entryOffset, h.security);
    EXPECT_EQ(entry.tableStart, 0x2800u);
    EXPECT_EQ(entry.tableSize, 0x800u);
    EXPECT_EQ(entry.imageEnd, kImageEnd);
    EXPECT_TRUE(NamesCertificateTable(entry, kFileSize));
    EXPECT_FALSE(NamesCertificateTable(entry, kFileSize + 1));
  }
}

// Headers that are not a whole PE image's give no entry, so a signed-looking
// entry in them counts for nothing.
TEST(CertificateTableTest, HeadersThatAreNotAWholeImageNameNoTable) {
  const auto all = [](const Headers& h) { return h.bytes.size(); };
  const auto unchanged = [](Headers&) {};
  const struct {
    const char* what;
    void (*damage)(Headers&);
    size_t (*given)(const Headers&);  // how many of the bytes are passed in
  } cases[] = {
      {"no MZ", [](Headers& h) { h.bytes[0] = 'X'; }, all},
      {"no PE signature", [](Headers& h) { h.bytes[kPe + 2] = 1; }, all},
      {"PE header beyond the bytes", [](Headers& h) { Put32(h.bytes, 0x3c, 0x3f0); }, all},
      {"PE header offset near 4 GiB", [](Headers& h) { Put32(h.bytes, 0x3c, 0xFFFFFFF0); }, all},
      {"unknown optional header magic", [](Headers& h) { Put16(h.bytes, kOptional, 0x107); }, all},
      {"four data directory entries", [](Headers& h) { Put32(h.bytes, h.count, 4); }, all},
      {"optional header too short for the entry",
       [](Headers& h) { Put16(h.bytes, kPe + 20, static_cast<uint32_t>(h.security + 4 - kOptional)); }, all},
      {"section table beyond the bytes", [](Headers& h) { Put16(h.bytes, kPe + 6, 0xFFFF); }, all},
      {"bytes end inside the section table", unchanged, [](const Headers& h) { return h.sections + 2 * 40; }},
      {"bytes end inside the optional header", unchanged, [](const Headers&) { return kOptional + 64; }},
      {"bytes end inside the DOS header", unchanged, [](const Headers&) { return size_t{0x20}; }},
      {"no bytes at all", unchanged, [](const Headers&) { return size_t{0}; }},
  };
  for (const auto& c : cases) {
    Headers h = MakeHeaders(false);
    Put32(h.bytes, h.security, 0x2800);
    Put32(h.bytes, h.security + 4, 0x800);
    c.damage(h);
    // An exact-size copy, so that a read past the given bytes is caught.
    const std::vector<unsigned char> given(h.bytes.begin(), h.bytes.begin() + static_cast<long>(c.given(h)));
    SecurityEntry entry;
    EXPECT_FALSE(ReadSecurityEntry(given.data(), given.size(), &entry)) << c.what;
    EXPECT_EQ(OwnDataEnd(given.data(), given.size(), kFileSize), kFileSize) << c.what;
  }
}

// The payload lies between the offset that the trailer names and the
// trailer, which is the last of the own data: right before the certificate
// table of a signed file, at the end of an unsigned one.
TEST(PayloadLocationTest, TheTrailerEndsTheOwnData) {
  const uint32_t tableStart = 0x2800;
  const struct {
    const char* what;
    bool signedFile;
    uint64_t namedOffset;
    bool namesArchive;
    uint64_t archiveSize;
  } cases[] = {
      {"unsigned", false, kImageEnd, true, kFileSize - 16 - kImageEnd},
      {"signed", true, kImageEnd, true, tableStart - 16 - kImageEnd},
      {"signed, offset at the trailer", true, tableStart - 16, false, 0},
      {"unsigned, offset 0", false, 0, false, 0},
      {"signed, offset inside the table", true, tableStart + 8, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Headers h = MakeHeaders(false);
    std::vector<unsigned char> file = h.bytes;
    file.resize(kFileSize);
    const uint64_t dataEnd = c.signedFile ? tableStart : kFileSize;
    if (c.signedFile) {
      Put32(file, h.security, tableStart);
      Put32(file, h.security + 4, kFileSize - tableStart);
    }
    const auto trailer = FormatPayloadTrailer(c.namedOffset);
    std::copy(trailer.begin(), trailer.end(), file.begin() + static_cast<long>(dataEnd - trailer.size()));

    MemorySource source(file.data(), file.size());
    const PayloadLocation where = LocatePayload(source);
    EXPECT_EQ(where.signedFile, c.signedFile);
    EXPECT_EQ(where.dataEnd, dataEnd);
    EXPECT_EQ(where.offset, static_cast<int32_t>(c.namedOffset));
    EXPECT_EQ(where.NamesArchive(), c.namesArchive);
    EXPECT_EQ(where.ArchiveSize(), c.archiveSize);
  }
}

// A file shorter than a trailer has none to read and names no archive.
TEST(PayloadLocationTest, FileShorterThanATrailerNamesNoArchive) {
  const std::string tiny = "000000000000005";
  MemorySource source(tiny.data(), tiny.size());
  const PayloadLocation where = LocatePayload(source);
  EXPECT_EQ(where.offset, 0);
  EXPECT_FALSE(where.NamesArchive());
  EXPECT_FALSE(where.securityEntryRead);
}

}  // namespace

/*
 * Builds a ZIP archive in one string. Each entry's local header, name, extra field and data go
 * straight into the archive, while its central header gathers in a second string that is appended
 * after the last entry; the end records follow, the ZIP64 ones first. Sizes, offsets and checksums
 * are computed from the real bytes and then bent by the settings of the entry or the end, so a
 * test can make one field lie and keep the rest consistent.
 */
#include "tests/support/test_zip_builder.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>

namespace {

// In a 32-bit size or offset field, sends the reader to the ZIP64 data for the value.
constexpr uint32_t kMarker32 = 0xFFFFFFFF;

// Low byte first, whatever the host's byte order: 0x5821 becomes the bytes 21 58. Bits above the
// lowest 16 are dropped.
void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string* out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// Negative window bits make zlib write a bare deflate stream without its own header and checksum,
// which is what ZIP method 8 holds. The buffer is sized by deflateBound so that a single Z_FINISH
// call can complete the stream.
std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The extra field of a central header: other blocks, then the ZIP64 block
// with the flagged fields in the format's order.
std::string CentralExtra(const TestZipEntry& e, uint64_t size, uint64_t compressed, uint64_t offset) {
  if (e.zip64Central == 0) return e.extraBefore;
  std::string block;
  // A negative delta wraps to a large unsigned number and the addition wraps back: size 100 with
  // delta -1 is written as 99.
  const uint64_t delta = static_cast<uint64_t>(e.zip64ValueDelta);
  if (e.zip64Central & kZip64Size) Put64(&block, size + delta);
  if (e.zip64Central & kZip64Compressed) Put64(&block, compressed + delta);
  if (e.zip64Central & kZip64Offset) Put64(&block, offset + delta);
  if (e.zip64Central & kZip64Disk) Put32(&block, e.zip64Disk);
  // Cut before the length is written, so the length matches what is left: size and offset give 16
  // bytes, and a cut of 4 records 12. The cut must not exceed the block.
  block.resize(block.size() - e.zip64Cut);
  std::string extra = e.extraBefore;
  Put16(&extra, 0x0001);
  Put16(&extra, static_cast<uint32_t>(block.size()));
  return extra + block;
}

}  // namespace

std::string ZstdFrame(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  out.resize(ZSTD_compress2(context, &out[0], out.size(), data.data(), data.size()));
  ZSTD_freeCCtx(context);
  return out;
}

std::string ZstdRawFrame(const std::string& data, int windowLog) {
  std::string out;
  Put32(&out, 0xFD2FB528);  // magic
  out.push_back('\0');      // no size, not single-segment, no checksum, no dictionary
  // The exponent sits in the upper five bits: windowLog 20 gives 10 << 3 = 0x50. windowLog must be
  // at least 10.
  out.push_back(static_cast<char>((windowLog - 10) << 3));  // window: 2^(10 + exponent), mantissa 0
  constexpr size_t kMaxBlock = 128 * 1024;
  size_t at = 0;
  // The body runs once even for empty data, because a frame needs a last block; its header is then
  // 01 00 00.
  do {
    const size_t n = std::min(kMaxBlock, data.size() - at);
    // Bit 0 marks the last block, bits 1 and 2 the type (0 is raw), and the size starts at bit 3:
    // a last block of 5 bytes gives 5 * 8 + 1 = 41.
    const uint32_t header = static_cast<uint32_t>(n << 3) | (at + n == data.size() ? 1u : 0u);  // raw block
    out.push_back(static_cast<char>(header & 0xFF));
    out.push_back(static_cast<char>((header >> 8) & 0xFF));
    out.push_back(static_cast<char>((header >> 16) & 0xFF));
    out.append(data, at, n);
    at += n;
  } while (at < data.size());
  return out;
}

std::string BuildTestZip(const std::vector<TestZipEntry>& entries, const std::string& comment) {
  TestZipEnd end;
  end.comment = comment;
  return BuildTestZip(entries, end);
}

std::string BuildTestZip(const std::vector<TestZipEntry>& entries, const TestZipEnd& end) {
  std::string archive, directory;
  for (const TestZipEntry& e : entries) {
    const std::string stored = !e.stored.empty() ? e.stored
                               : e.method == 8  ? RawDeflate(e.data)
                               : e.method == 93 ? ZstdFrame(e.data)
                                                : e.data;
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    // XOR with a nonzero constant changes the value whatever the real CRC is.
    if (e.badCrc) crc ^= 0x5A5A5A5A;
    // sizeDelta reaches both headers, localSizeDelta only the local one: 100 bytes with deltas 5
    // and -2 are recorded as 105 centrally and 103 locally.
    const uint64_t size = static_cast<uint64_t>(static_cast<int64_t>(e.data.size()) + e.sizeDelta);
    const uint64_t localSize = static_cast<uint64_t>(static_cast<int64_t>(size) + e.localSizeDelta);
    // Taken before anything of this entry is appended, so it points at the local header's
    // signature.
    const uint64_t offset = archive.size();
    // The run of fields that local and central headers have in common, from the version needed (45
    // for ZIP64) to the extra field's length.
    auto common = [&](std::string* out, uint32_t compressedField, uint32_t sizeField, const std::string& extra) {
      Put16(out, e.zip64Central || e.zip64Local ? 45 : 20);
      Put16(out, e.flags);
      Put16(out, e.method);
      Put16(out, e.dosTime);
      Put16(out, e.dosDate);
      Put32(out, crc);
      Put32(out, compressedField);
      Put32(out, sizeField);
      Put16(out, static_cast<uint32_t>(e.name.size()));
      Put16(out, static_cast<uint32_t>(extra.size()));
    };
    std::string localExtra;
    if (e.zip64Local) {
      Put16(&localExtra, 0x0001);
      Put16(&localExtra, 16);
      Put64(&localExtra, localSize);
      Put64(&localExtra, stored.size());
    }
    Put32(&archive, 0x04034b50);
    common(&archive, e.zip64Local ? kMarker32 : static_cast<uint32_t>(stored.size()),
           e.zip64Local ? kMarker32 : static_cast<uint32_t>(localSize), localExtra);
    archive += e.name;
    archive += localExtra;
    archive += stored;

    const std::string extra = CentralExtra(e, size, stored.size(), offset);
    Put32(&directory, 0x02014b50);
    Put16(&directory, e.madeBy);
    // These marker choices must test the same flags as CentralExtra, or a marker would have no
    // value behind it.
    common(&directory, e.zip64Central & kZip64Compressed ? kMarker32 : static_cast<uint32_t>(stored.size()),
           e.zip64Central & kZip64Size ? kMarker32 : static_cast<uint32_t>(size), extra);
    Put16(&directory, 0);                                          // comment
    Put16(&directory, e.zip64Central & kZip64Disk ? 0xFFFF : 0);  // disk
    Put16(&directory, 0);                                          // internal attributes
    Put32(&directory, e.externalAttributes);
    Put32(&directory, e.zip64Central & kZip64Offset ? kMarker32 : static_cast<uint32_t>(offset));
    directory += e.name;
    directory += extra;
  }
  const uint64_t directoryOffset = archive.size();
  archive += directory;
  const uint64_t count = entries.size();
  if (end.zip64) {
    const uint64_t recordOffset = archive.size();
    const uint64_t zip64Count = static_cast<uint64_t>(static_cast<int64_t>(count) + end.zip64EntriesDelta);
    Put32(&archive, 0x06064b50);
    // Two versions of 2 bytes, two disk numbers of 4 and four 64-bit values: 4 + 8 + 32 = 44.
    Put64(&archive, 44);  // the record's size after this field
    Put16(&archive, 45);
    Put16(&archive, 45);
    Put32(&archive, 0);  // this disk
    Put32(&archive, 0);  // the directory's disk
    Put64(&archive, zip64Count);
    Put64(&archive, zip64Count);
    Put64(&archive, directory.size());
    Put64(&archive, static_cast<uint64_t>(static_cast<int64_t>(directoryOffset) + end.zip64OffsetDelta));
    Put32(&archive, 0x07064b50);
    Put32(&archive, 0);
    Put64(&archive, static_cast<uint64_t>(static_cast<int64_t>(recordOffset) + end.locatorDelta));
    Put32(&archive, end.locatorDisks);
  }
  // classicEntriesKept affects only the counts; the directory's size and offset below still hold
  // markers.
  const uint32_t classicCount = end.zip64 && !end.classicEntriesKept ? 0xFFFF : static_cast<uint32_t>(count);
  Put32(&archive, 0x06054b50);
  Put16(&archive, 0);
  Put16(&archive, 0);
  Put16(&archive, classicCount);
  Put16(&archive, classicCount);
  Put32(&archive, end.zip64 ? kMarker32 : static_cast<uint32_t>(directory.size()));
  Put32(&archive, end.zip64 ? kMarker32 : static_cast<uint32_t>(directoryOffset));
  Put16(&archive, static_cast<uint32_t>(end.comment.size()));
  archive += end.comment;
  return archive;
}

std::string PseudoRandomBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  // The + 1 keeps seed 0 from starting at state 0, where the shifts would give nothing but zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

#include "tests/support/test_zip_builder.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>

namespace {

void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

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
  out.push_back(static_cast<char>((windowLog - 10) << 3));  // window: 2^(10 + exponent), mantissa 0
  constexpr size_t kMaxBlock = 128 * 1024;
  size_t at = 0;
  do {
    const size_t n = std::min(kMaxBlock, data.size() - at);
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
  std::string archive, directory;
  for (const TestZipEntry& e : entries) {
    const std::string stored = !e.stored.empty() ? e.stored
                               : e.method == 8  ? RawDeflate(e.data)
                               : e.method == 93 ? ZstdFrame(e.data)
                                                : e.data;
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.badCrc) crc ^= 0x5A5A5A5A;
    const uint32_t size = static_cast<uint32_t>(static_cast<int64_t>(e.data.size()) + e.sizeDelta);
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    auto common = [&](std::string* out) {
      Put16(out, 20);
      Put16(out, e.flags);
      Put16(out, e.method);
      Put16(out, e.dosTime);
      Put16(out, e.dosDate);
      Put32(out, crc);
      Put32(out, static_cast<uint32_t>(stored.size()));
      Put32(out, size);
      Put16(out, static_cast<uint32_t>(e.name.size()));
      Put16(out, 0);  // extra field
    };
    Put32(&archive, 0x04034b50);
    common(&archive);
    archive += e.name;
    archive += stored;

    Put32(&directory, 0x02014b50);
    Put16(&directory, e.madeBy);
    common(&directory);
    Put16(&directory, 0);  // comment
    Put16(&directory, 0);  // disk
    Put16(&directory, 0);  // internal attributes
    Put32(&directory, e.externalAttributes);
    Put32(&directory, offset);
    directory += e.name;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  Put32(&archive, 0x06054b50);
  Put16(&archive, 0);
  Put16(&archive, 0);
  Put16(&archive, static_cast<uint32_t>(entries.size()));
  Put16(&archive, static_cast<uint32_t>(entries.size()));
  Put32(&archive, static_cast<uint32_t>(directory.size()));
  Put32(&archive, directoryOffset);
  Put16(&archive, static_cast<uint32_t>(comment.size()));
  archive += comment;
  return archive;
}

std::string PseudoRandomBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Deltas made and applied in memory: every result byte for byte, and every
// way a delta's bytes can be wrong refused before or while it is applied.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "container/delta_format.h"
#include "tests/support/string_sink.h"
#include "tests/support/test_zip_builder.h"
#include "tools/pack/delta_maker.h"

namespace {

class AcceptAll : public DeltaApplier::BaseCheck {
 public:
  bool Accept(const DeltaHeader& header) override {
    seen = header;
    return accept;
  }
  bool accept = true;
  DeltaHeader seen;
};

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

DeltaInput InputOf(const std::string& base, const std::string& file, int level = 0, unsigned char baseMark = 0xB5) {
  DeltaInput in;
  in.base = Bytes(base);
  in.baseSize = base.size();
  in.baseHash.fill(baseMark);
  in.file = Bytes(file);
  in.fileSize = file.size();
  in.fileHash.fill(0xF1);
  in.level = level;
  return in;
}

std::string Make(const std::string& base, const std::string& file, int level = 0, unsigned char baseMark = 0xB5) {
  std::string delta;
  EXPECT_TRUE(MakeDelta(InputOf(base, file, level, baseMark), &delta));
  return delta;
}

struct Applied {
  DeltaStatus status;
  std::string result;
};

// Feeds the delta in pieces of `piece` bytes, as the archive reader does.
Applied Apply(const std::string& base, const std::string& delta, size_t piece = 65536,
              AcceptAll* check = nullptr) {
  AcceptAll accept;
  StringSink out;
  DeltaApplier applier(Bytes(base), base.size(), check ? *check : accept, out);
  DeltaStatus status = DeltaStatus::kMore;
  for (size_t at = 0; at < delta.size() && status == DeltaStatus::kMore; at += piece) {
    status = applier.Feed(Bytes(delta) + at, std::min(piece, delta.size() - at));
  }
  if (status == DeltaStatus::kMore) status = applier.Finish();
  return {status, out.bytes};
}

std::string Edited(std::string s, size_t every, char to) {
  for (size_t i = every / 2; i < s.size(); i += every) s[i] = to;
  return s;
}

TEST(DeltaFormatTest, MakesEveryFileFromItsBase) {
  const std::string program = PseudoRandomBytes(300000, 7);
  std::string grown = program.substr(0, 120000) + PseudoRandomBytes(5000, 8) + program.substr(120000);
  const struct {
    const char* name;
    std::string base;
    std::string file;
    size_t piece;
  } cases[] = {
      {"equal to its base", program, program, 65536},
      {"a few bytes changed", program, Edited(program, 9973, 'x'), 65536},
      {"bytes inserted", program, grown, 65536},
      {"fed one byte at a time", program, Edited(program, 50000, 'y'), 1},
      {"empty base", std::string(), PseudoRandomBytes(1000, 9), 65536},
      {"empty file", program, std::string(), 65536},
      {"both empty", std::string(), std::string(), 65536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string delta = Make(c.base, c.file);
    const Applied a = Apply(c.base, delta, c.piece);
    EXPECT_EQ(a.status, DeltaStatus::kOk);
    EXPECT_TRUE(a.result == c.file) << "result differs";
  }
}

TEST(DeltaFormatTest, AnEqualOrSlightlyChangedFileTakesFarLessThanItself) {
  const std::string program = PseudoRandomBytes(300000, 11);
  const std::string same = program;  // a file of its own, as read from the disk
  EXPECT_LT(Make(program, same).size(), 1000u);
  EXPECT_LT(Make(program, Edited(program, 30000, 'z')).size(), 3000u);
}

TEST(DeltaFormatTest, FilesLargerThanAChunkAreMadeChunkByChunk) {
  const std::string base = PseudoRandomBytes(kDeltaChunkMax + 300000, 3);
  const std::string file = Edited(base, 1 << 20, 'q');
  const std::string delta = Make(base, file, 1);  // a fast level: the chunks are what is tested
  AcceptAll check;
  const Applied a = Apply(base, delta, 65536, &check);
  EXPECT_EQ(a.status, DeltaStatus::kOk);
  EXPECT_TRUE(a.result == file);
  EXPECT_EQ(check.seen.chunks, 2u);
  EXPECT_EQ(check.seen.resultSize, file.size());
}

TEST(DeltaFormatTest, DamagedDeltasAreRefused) {
  const std::string base = PseudoRandomBytes(100000, 21);
  const std::string file = Edited(base, 7000, 'k');
  const std::string delta = Make(base, file);
  std::string badMagic = delta;
  badMagic[0] = 'X';
  std::string longer = delta;
  longer.push_back('\0');
  std::string frameByte = delta;
  frameByte[kDeltaHeaderSize + kDeltaChunkHeaderSize + 2] ^= 0x55;  // the frame's header
  std::string overrun = delta;  // a chunk that claims more than the file
  overrun[kDeltaHeaderSize] = static_cast<char>(0xFF);
  const struct {
    const char* name;
    std::string delta;
    std::string base;
    DeltaStatus expected;
  } cases[] = {
      {"no bytes", std::string(), base, DeltaStatus::kDamaged},
      {"header cut short", delta.substr(0, kDeltaHeaderSize - 1), base, DeltaStatus::kDamaged},
      {"cut before the first chunk", delta.substr(0, kDeltaHeaderSize), base, DeltaStatus::kDamaged},
      {"frame cut short", delta.substr(0, delta.size() - 1), base, DeltaStatus::kDamaged},
      {"frame cut in half", delta.substr(0, delta.size() / 2), base, DeltaStatus::kDamaged},
      {"a byte behind the end", longer, base, DeltaStatus::kDamaged},
      {"not a delta", badMagic, base, DeltaStatus::kDamaged},
      {"damaged frame header", frameByte, base, DeltaStatus::kDamaged},
      {"chunk larger than the file", overrun, base, DeltaStatus::kDamaged},
      {"a base of another size", delta, base + "x", DeltaStatus::kBaseRefused},
      {"no base", delta, std::string(), DeltaStatus::kBaseRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Apply(c.base, c.delta).status, c.expected);
  }
}

// A base is known by its mark: every byte of its hash.
class MarkedBase : public DeltaApplier::BaseCheck {
 public:
  explicit MarkedBase(unsigned char mark) { want.fill(mark); }
  bool Accept(const DeltaHeader& header) override {
    ++asked;
    return header.baseHash == want;
  }
  Sha256Digest want;
  int asked = 0;
};

// A delta set: one delta per released version, one after another; the one
// whose base is at hand is applied, the others are read through, and the
// set is as strict about damage as one delta.
TEST(DeltaFormatTest, ADeltaSetAppliesTheMemberOfTheBaseAtHand) {
  const std::string v1 = PseudoRandomBytes(120000, 31);
  const std::string v2 = Edited(v1, 5000, 'q');
  const std::string file = Edited(v2, 9000, 'z');
  const std::string set = Make(v1, file, 0, 0x01) + Make(v2, file, 0, 0x02);
  std::string cutInSecond = set.substr(0, set.size() - 3);
  std::string behind = set + "x";
  std::string firstFrame = set;  // the skipped member's frame: read through, not decoded
  firstFrame[kDeltaHeaderSize + kDeltaChunkHeaderSize + 2] ^= 0x55;
  const struct {
    const char* name;
    std::string delta;
    std::string base;
    unsigned char mark;
    bool set;
    DeltaStatus expected;
  } cases[] = {
      {"the first version", set, v1, 0x01, true, DeltaStatus::kOk},
      {"the second version", set, v2, 0x02, true, DeltaStatus::kOk},
      {"the second version, its skipped member damaged", firstFrame, v2, 0x02, true, DeltaStatus::kOk},
      {"neither version", set, file, 0x03, true, DeltaStatus::kBaseRefused},
      {"cut short in the member not applied", cutInSecond, v1, 0x01, true, DeltaStatus::kDamaged},
      {"a byte behind the last member", behind, v2, 0x02, true, DeltaStatus::kDamaged},
      {"two deltas where one is expected", set, v1, 0x01, false, DeltaStatus::kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const size_t piece : {size_t{7}, size_t{65536}}) {
      MarkedBase check(c.mark);
      StringSink out;
      DeltaApplier applier(Bytes(c.base), c.base.size(), check, out, c.set);
      DeltaStatus status = DeltaStatus::kMore;
      for (size_t at = 0; at < c.delta.size() && status == DeltaStatus::kMore; at += piece) {
        status = applier.Feed(Bytes(c.delta) + at, std::min(piece, c.delta.size() - at));
      }
      if (status == DeltaStatus::kMore) status = applier.Finish();
      EXPECT_EQ(status, c.expected) << piece;
      if (c.expected == DeltaStatus::kOk) {
        EXPECT_TRUE(out.bytes == file);
        EXPECT_EQ(applier.Header().baseHash, check.want);
      }
      if (c.expected == DeltaStatus::kBaseRefused) {
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(check.asked, 2) << "each member's base asked for";
        EXPECT_EQ(applier.RefusedBases().size(), 2u);
        EXPECT_EQ(applier.Header().baseHash[0], 0x01) << "the first refused member's header";
      }
    }
  }
}

// The records of a delta read back as they were written, values past 32
// bits included.
TEST(DeltaFormatTest, HeadersAndChunkHeadersReadBackAsWritten) {
  DeltaHeader header;
  header.baseSize = (uint64_t{1} << 29) + 3;
  header.baseHash.fill(0xB5);
  header.resultSize = 12345;
  header.resultHash.fill(0xF1);
  header.chunks = 1;
  const std::string encoded = EncodeDeltaHeader(header);
  ASSERT_EQ(encoded.size(), kDeltaHeaderSize);
  DeltaHeader read;
  ASSERT_TRUE(ParseDeltaHeader(Bytes(encoded), &read));
  EXPECT_EQ(read.baseSize, header.baseSize);
  EXPECT_EQ(read.baseHash, header.baseHash);
  EXPECT_EQ(read.resultSize, header.resultSize);
  EXPECT_EQ(read.resultHash, header.resultHash);
  EXPECT_EQ(read.chunks, header.chunks);

  DeltaChunk chunk;
  chunk.resultBytes = kDeltaChunkMax;
  chunk.baseOffset = (uint64_t{1} << 33) + 1;
  chunk.baseLength = (uint64_t{1} << 32) + 2;
  chunk.frameLength = 0xFEDCBA98;
  const std::string chunkBytes = EncodeDeltaChunk(chunk);
  ASSERT_EQ(chunkBytes.size(), kDeltaChunkHeaderSize);
  const DeltaChunk back = ParseDeltaChunk(Bytes(chunkBytes));
  EXPECT_EQ(back.resultBytes, chunk.resultBytes);
  EXPECT_EQ(back.baseOffset, chunk.baseOffset);
  EXPECT_EQ(back.baseLength, chunk.baseLength);
  EXPECT_EQ(back.frameLength, chunk.frameLength);
}

TEST(DeltaFormatTest, ARefusedBaseStopsBeforeAnyByteIsMade) {
  const std::string base = PseudoRandomBytes(50000, 5);
  AcceptAll refuse;
  refuse.accept = false;
  const Applied a = Apply(base, Make(base, base), 65536, &refuse);
  EXPECT_EQ(a.status, DeltaStatus::kBaseRefused);
  EXPECT_TRUE(a.result.empty());
}

// Where the part of a large base lies: around the samples found, around the
// proportional place when none were, always inside the base and never
// larger than kDeltaPartMax.
TEST(DeltaFormatTest, TheBasePartOfAChunkLiesWhereItsBytesWereFound) {
  const uint64_t mib = 1 << 20;
  std::vector<uint64_t> far;  // a chunk's samples found around 300 MiB, and a stray one
  for (uint64_t at = 300 * mib; at < 316 * mib; at += mib / 4) far.push_back(at);
  far.push_back(20 * mib);
  std::sort(far.begin(), far.end());
  std::vector<uint64_t> twoPlaces;  // more samples around 100 MiB than around 400 MiB
  for (uint64_t at = 100 * mib; at < 110 * mib; at += mib / 8) twoPlaces.push_back(at);
  for (uint64_t at = 400 * mib; at < 416 * mib; at += mib / 2) twoPlaces.push_back(at);
  const struct {
    const char* name;
    uint64_t baseSize, fileSize, offset, length;
    std::vector<uint64_t> found;
    uint64_t wantFrom, wantTo;  // the part must hold these base bytes
  } cases[] = {
      {"small base: all of it", 20 * mib, 30 * mib, 16 * mib, 14 * mib, {}, 0, 20 * mib},
      {"base of the part's size: all of it", kDeltaPartMax, 500 * mib, 48 * mib, 16 * mib, {}, 0, kDeltaPartMax},
      {"nothing found, first chunk", 400 * mib, 400 * mib, 0, 16 * mib, {}, 0, 16 * mib},
      {"nothing found, a chunk in the middle", 400 * mib, 400 * mib, 100 * mib, 16 * mib, {}, 100 * mib, 116 * mib},
      {"nothing found, a file twice its base", 200 * mib, 400 * mib, 100 * mib, 16 * mib, {}, 50 * mib, 58 * mib},
      {"nothing found, last chunk", 400 * mib, 410 * mib, 400 * mib, 10 * mib, {}, 391 * mib, 400 * mib},
      {"found far from the proportional place", 512 * mib, 40 * mib, 0, 16 * mib, far, 300 * mib, 316 * mib},
      {"found in two places: the denser", 512 * mib, 512 * mib, 400 * mib, 16 * mib, twoPlaces, 100 * mib,
       110 * mib},
      {"found at the base's end", 100 * mib, 100 * mib, 0, 16 * mib, {99 * mib}, 90 * mib, 100 * mib},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t at = 0, length = 0;
    DeltaBasePart(c.baseSize, c.fileSize, c.offset, c.length, c.found, &at, &length);
    EXPECT_LE(at + length, c.baseSize);
    EXPECT_EQ(length, std::min(c.baseSize, kDeltaPartMax));
    EXPECT_LE(at, c.wantFrom);
    EXPECT_GE(at + length, c.wantTo);
  }
}

TEST(DeltaFormatTest, AWholeBaseGetsTheStrongestLevelAndAPartTheNext) {
  const struct {
    const char* name;
    uint64_t baseSize;
    int level;
  } cases[] = {
      {"no base", 0, kDeltaLevel},
      {"a small base", 2 << 20, kDeltaLevel},
      {"a base of the part's size", kDeltaPartMax, kDeltaLevel},
      {"a byte more: parts of it", kDeltaPartMax + 1, kDeltaPartLevel},
      {"the largest base", kDeltaFileMax, kDeltaPartLevel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeltaLevel(c.baseSize), c.level);
  }
}

// The index finds a run of bytes where the base holds it, and says nothing
// of bytes that the base lacks or holds in too many places.
TEST(DeltaFormatTest, TheBaseIndexFindsWhereBytesLie) {
  const size_t mib = 1 << 20;
  std::string base = PseudoRandomBytes(8 * mib, 41);
  const std::string block = PseudoRandomBytes(64 * 1024, 43);
  for (size_t at = 6 * mib; at < 7 * mib; at += block.size()) base.replace(at, block.size(), block);  // 16 copies
  const DeltaBaseIndex index(Bytes(base), base.size());

  const std::vector<uint64_t> found = index.Find(Bytes(base) + 3 * mib, mib);
  ASSERT_GE(found.size(), 64u) << "one place in about 4096 is a sample";
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
  EXPECT_GE(found.front(), 3 * mib);
  EXPECT_LT(found.back(), 4 * mib);

  const std::string elsewhere = PseudoRandomBytes(mib, 42) + base.substr(mib, mib / 2);
  const std::vector<uint64_t> moved = index.Find(Bytes(elsewhere), elsewhere.size());
  ASSERT_FALSE(moved.empty());
  EXPECT_GE(moved.front(), mib) << "nothing of the new bytes is found";
  EXPECT_LT(moved.back(), mib + mib / 2);

  const std::string twice = block + block;
  ASSERT_FALSE(DeltaBaseIndex(Bytes(twice), twice.size()).Find(Bytes(block), block.size()).empty())
      << "bytes found in two places are found";
  EXPECT_TRUE(index.Find(Bytes(base) + 6 * mib + block.size(), block.size()).empty())
      << "bytes found in 16 places tell nothing";
  EXPECT_TRUE(index.Find(Bytes(base), 63).empty()) << "no sample before 64 bytes";
}

// A chunk whose bytes lie far from its proportional place in a large base
// is made against them.
TEST(DeltaFormatTest, ALargeBaseIsSearchedForTheChunksBytes) {
  const size_t mib = 1 << 20;
  const std::string base = PseudoRandomBytes(kDeltaPartMax + 16 * mib, 51);
  // 4 MiB of new bytes, then 4 MiB from the base's end: the proportional
  // place of this one chunk is the base's start.
  const std::string file = PseudoRandomBytes(4 * mib, 52) + base.substr(base.size() - 5 * mib, 4 * mib);
  const std::string delta = Make(base, file, 1);
  AcceptAll check;
  const Applied a = Apply(base, delta, 65536, &check);
  EXPECT_EQ(a.status, DeltaStatus::kOk);
  EXPECT_TRUE(a.result == file);
  EXPECT_LT(delta.size(), 4 * mib + mib / 4) << "the base's 4 MiB were found";
}

TEST(DeltaFormatTest, TheDeltaIsTheSameWhateverTheNumberOfWorkers) {
  const std::string base = PseudoRandomBytes(2 * kDeltaChunkMax + 300000, 61);
  const std::string file = Edited(base, 1 << 20, 'w');
  DeltaInput in = InputOf(base, file, 1);  // a fast level: the order of the chunks is what is tested
  std::string alone, many;
  in.workers = 1;
  ASSERT_TRUE(MakeDelta(in, &alone));
  in.workers = 3;
  ASSERT_TRUE(MakeDelta(in, &many));
  EXPECT_TRUE(alone == many);
  EXPECT_TRUE(Apply(base, many).result == file);
}

// The pack tool compresses the file whole on a processor that the delta
// hands on: once, whether there are fewer chunks than workers (at once) or
// more (when the first worker runs out), and never for a file it refuses.
TEST(DeltaFormatTest, AProcessorIsHandedOnOnceWhateverTheWorkers) {
  const std::string base = PseudoRandomBytes(2 * kDeltaChunkMax + 300000, 62);
  const std::string file = Edited(base, 1 << 20, 'h');
  DeltaInput in = InputOf(base, file, 1);
  for (unsigned workers : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(workers);
    in.workers = workers;
    std::atomic<int> handed{0};
    std::string delta;
    ASSERT_TRUE(MakeDelta(in, &delta, [&handed] { ++handed; }));
    EXPECT_EQ(handed, 1);
    EXPECT_TRUE(Apply(base, delta).result == file);
  }
  in.fileSize = kDeltaFileMax + 1;
  std::atomic<int> handed{0};
  std::string delta;
  EXPECT_FALSE(MakeDelta(in, &delta, [&handed] { ++handed; }));
  EXPECT_EQ(handed, 0);
}

}  // namespace

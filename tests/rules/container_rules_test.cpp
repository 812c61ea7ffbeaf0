// The container's pure rules: trailer parsing, which chunk bytes belong to the
// archive, where entry paths land, and the ZIP reader on archives in memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "container/byte_stream.h"
#include "container/decoded_methods.h"
#include "container/delta_format.h"
#include "container/entry_take.h"
#include "container/payload_trailer.h"
#include "container/zip_entry_path.h"
#include "container/zip_reader.h"
#include "tests/support/string_sink.h"
#include "tests/support/test_zip_builder.h"

namespace {

// Gives the text as exactly kTrailerSize bytes. Shorter text is filled up with NULs and longer
// text is cut, so a case that is to end in something other than NULs has to spell out all 16
// bytes.
std::array<unsigned char, kTrailerSize> Trailer(const std::string& text) {
  std::array<unsigned char, kTrailerSize> t{};
  std::memcpy(t.data(), text.data(), std::min(text.size(), t.size()));
  return t;
}

// The parser behaves like a C number reader: it skips leading white space of all six kinds, takes
// one sign, reads digits until something else comes, and gives 0 when no digit was found. Values
// outside 32 bits stop at the nearest limit instead of wrapping, so fifteen nines give 2147483647
// and a minus with fourteen nines gives -2147483648.
TEST(PayloadTrailerTest, ParsesLikeTheProgramReadsIt) {
  const struct {
    // A std::string and not a char pointer, because the cases hold NULs inside or at the end. A
    // literal with a NUL in its middle needs the explicit length, or the string would end there.
    std::string text;
    int32_t expected;
  } cases[] = {
      {std::string("000000001841152") + '\0', 1841152},
      {std::string("        1841152") + '\0', 1841152},
      {std::string(" \t\r\n\v\f+1841152") + '\0', 1841152},
      {std::string("1841152\0" "99999999", 16), 1841152},  // stops at the NUL
      {"0000000001841152", 1841152},                     // 16 digits, no NUL
      {std::string("000000000000000") + '\0', 0},
      {std::string("-00000000000100") + '\0', -100},
      {std::string("999999999999999") + '\0', 2147483647},
      {"9999999999999999", 2147483647},
      {std::string("-99999999999999") + '\0', -2147483647 - 1},
      {"abcdefghijklmnop", 0},
      {std::string("+-12") + std::string(12, '\0'), 0},
      {std::string(16, ' '), 0},
      {std::string(16, '\0'), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePayloadOffset(Trailer(c.text)), c.expected) << c.text;
}

// The number is filled up with zeros on the left: 1841152 has 7 digits, so 8 zeros go before it
// and the NUL is the 16th byte. The second check takes the largest value the parser can return
// through both directions.
TEST(PayloadTrailerTest, FormatsFifteenDigitsAndANul) {
  const auto t = FormatPayloadTrailer(1841152);
  EXPECT_EQ(std::string(t.begin(), t.end()), std::string("000000001841152") + '\0');
  EXPECT_EQ(ParsePayloadOffset(FormatPayloadTrailer(2147483647)), 2147483647);
}

// The arguments are the chunk's position, its length and the size of the whole container. The
// result is how much of the chunk lies before the last 16 bytes, so the chunks of a download can
// be judged one by one without knowing the others.
TEST(PayloadTrailerTest, ChunkBytesStopAtTheTrailer) {
  // A 20016-byte container: the trailer starts at 20000.
  EXPECT_EQ(ArchiveBytesInChunk(0, 10000, 20016), 10000u);
  // The chunk ends exactly where the trailer starts, so all of it still counts.
  EXPECT_EQ(ArchiveBytesInChunk(10000, 10000, 20016), 10000u);
  EXPECT_EQ(ArchiveBytesInChunk(20000, 16, 20016), 0u);    // wholly inside the trailer
  // The chunk covers 10010 to 20010, and the 10 bytes from 20000 on belong to the trailer: 10000 -
  // 10 = 9990.
  EXPECT_EQ(ArchiveBytesInChunk(10010, 10000, 20016), 9990u);  // trailer split over two chunks
  EXPECT_EQ(ArchiveBytesInChunk(20006, 10, 20016), 0u);
  // With a size below 16 there is no archive part. The size has to be compared before 16 is taken
  // off, since 10 - 16 in unsigned numbers would give a huge limit and let the whole chunk count.
  EXPECT_EQ(ArchiveBytesInChunk(0, 10, 10), 0u);  // shorter than a trailer
  // A negative position counts for nothing, even though the chunk would reach from -8 to 92 and so
  // overlap the archive. It is refused as a whole and not clipped to its valid part.
  EXPECT_EQ(ArchiveBytesInChunk(-8, 100, 20016), 0u);
  // Containers past 4 GiB: positions and sizes are not cut to 32 bits.
  constexpr int64_t k4GiB = int64_t{1} << 32;
  constexpr uint64_t kPast = uint64_t{5} << 30;  // the trailer starts at 5 GiB
  EXPECT_EQ(ArchiveBytesInChunk(k4GiB, 10000, kPast + 16), 10000u);
  // This chunk lies across the 4 GiB mark, from 5000 bytes before it to 5000 bytes behind it, so a
  // 32-bit end position would come out smaller than the start.
  EXPECT_EQ(ArchiveBytesInChunk(k4GiB - 5000, 10000, kPast + 16), 10000u);
  // The braces turn the unsigned constant into a signed position. That compiles only because the
  // value is a constant that fits, so a larger kPast could not slip through with a changed sign.
  EXPECT_EQ(ArchiveBytesInChunk(int64_t{kPast} - 9990, 10000, kPast + 16), 9990u);
  EXPECT_EQ(ArchiveBytesInChunk(int64_t{kPast}, 16, kPast + 16), 0u);
  // Cut to 32 bits the size would be 36 and the trailer would seem to start at 20, leaving 10
  // bytes of this chunk instead of 10000.
  EXPECT_EQ(ArchiveBytesInChunk(10, 10000, k4GiB + 16 + 20), 10000u);  // 4 GiB + 20 is not 20
}

// Drive letters, leading separators, empty parts and single dots fall away, and a double dot takes
// back the part before it. The path is refused once a double dot has nothing left to take back,
// and also when a part is made of dots and blanks but is neither a single nor a double dot. An
// empty result is allowed here and means the target folder itself.
TEST(EntryPathTest, EveryPathLandsBelowTheTarget) {
  const struct {
    const wchar_t* stored;
    bool inside;
    // Compared only when the path stays inside; what the output holds after a refusal is not
    // checked by this test.
    const wchar_t* relative;
  } cases[] = {
      {L"AP1/QX-Folder/a.dll", true, L"AP1\\QX-Folder\\a.dll"},
      {L"AP1/empty/", true, L"AP1\\empty"},
      {L"C:/abs/c.txt", true, L"abs\\c.txt"},
      {L"c:x.txt", true, L"x.txt"},
      {L"/lead/d.txt", true, L"lead\\d.txt"},
      {L"\\\\server\\share\\e.txt", true, L"server\\share\\e.txt"},
      {L"a/./b//c", true, L"a\\b\\c"},
      {L"x/../y.txt", true, L"y.txt"},
      {L"", true, L""},
      {L"C:\\", true, L""},
      {L"../evil.txt", false, L""},
      {L"a/../../evil.txt", false, L""},
      {L"C:\\..\\evil.txt", false, L""},
      {L"a/.../b", false, L""},
      {L"a/.. /b", false, L""},
      {L"a/ ./b", false, L""},
  };
  // The output starts with other text so that the cases expecting an empty path prove that the
  // function wrote it. Starting from an empty string, a function that left it alone would pass
  // them.
  for (const auto& c : cases) {
    std::wstring relative = L"unchanged";
    EXPECT_EQ(MapEntryPath(c.stored, &relative), c.inside) << c.stored;
    if (c.inside) {
      EXPECT_EQ(relative, c.relative) << c.stored;
    }
  }
}

// Without the flag each byte becomes the character of the same number, so the two bytes of the
// accented letter turn into two characters. With the flag, broken UTF-8 becomes replacement
// characters and does not fail.
TEST(EntryPathTest, DecodesUtf8OnlyWhenFlagged) {
  const std::string stored = "caf\xC3\xA9";
  EXPECT_EQ(DecodeEntryName(stored, true), L"caf\u00E9");
  EXPECT_EQ(DecodeEntryName(stored, false), L"caf\u00C3\u00A9");
  EXPECT_EQ(DecodeEntryName("\xC3", true), L"\uFFFD");
  // One replacement for each of the three bytes. If the overlong form were decoded to a slash, a
  // stored name could gain a path separator that its bytes do not show.
  EXPECT_EQ(DecodeEntryName("\xE0\x80\xAF", true), L"\uFFFD\uFFFD\uFFFD");  // overlong "/"
}

// The three lists run in parallel: index i in each belongs to the i-th entry the reader gave. All
// stay empty when the archive did not open, so check opened or a list's size before indexing.
struct ReadResult {
  bool opened = false;
  std::vector<std::string> names;
  std::vector<ZipDataResult> results;
  // Holds what reached the sink even when the entry's result is a failure, which lets tests limit
  // how much of a damaged entry is passed on.
  std::vector<std::string> data;
};

// Takes the archive through the reader's order of calls: open once, then fetch an entry and read
// its data before fetching the next. A bad result is recorded and the loop goes on, so one damaged
// entry does not hide those behind it.
ReadResult ReadAll(const std::string& archive) {
  MemorySource source(archive.data(), archive.size());
  ZipReader reader(source);
  ReadResult r;
  r.opened = reader.Open();
  if (!r.opened) return r;
  ZipEntry e;
  while (reader.NextEntry(&e)) {
    // A new sink for each entry, so that the bytes of one are not added to those of the one
    // before.
    StringSink sink;
    r.names.push_back(e.name);
    r.results.push_back(reader.ReadEntryData(e, sink));
    r.data.push_back(sink.bytes);
  }
  return r;
}

// Every entry of an archive made of `entries` reads back as it was written.
void ExpectEachEntryReadsBack(const std::vector<TestZipEntry>& entries) {
  // A failed ASSERT leaves only this helper, not the test that called it. The size check has to
  // come before the loop, which indexes the results by the position in entries.
  const ReadResult r = ReadAll(BuildTestZip(entries));
  ASSERT_TRUE(r.opened);
  ASSERT_EQ(r.results.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_EQ(r.results[i], ZipDataResult::kOk);
    // Compared inside EXPECT_TRUE so that a mismatch prints a byte count and not the whole binary
    // content, which EXPECT_EQ would do.
    EXPECT_TRUE(r.data[i] == entries[i].data) << r.data[i].size() << " bytes";
  }
}

// The second argument is the length of the folder the path will be put in. One separator is
// counted between the two, and the whole may have at most 259 characters, which together with the
// closing NUL fills Windows' MAX_PATH of 260. A single part may have at most 255.
TEST(EntryPathTest, PlainPathsAreThoseWindowsTakesAsTheyStand) {
  EXPECT_TRUE(IsPlainPath(L"AP1\\QX-Folder\\sub\\a.dll", 20));
  EXPECT_TRUE(IsPlainPath(L"a b.c d", 20));
  EXPECT_TRUE(IsPlainPath(std::wstring(255, L'n'), 2));
  EXPECT_TRUE(IsPlainPath(std::wstring(258 - 10, L'n'), 10));  // 259 characters in all
  // Windows would read these differently from how they are written, or not take them at all: a
  // tilde can name a file by its 8.3 short name, dots and blanks at the end of a part are dropped,
  // and a colon opens a stream. Dots and blanks inside a part are fine, as the plain paths above
  // show.
  const std::wstring bad[] = {
      L"",
      L"LONGNA~1.TXT",
      L"dir~\\a.txt",
      L"dir.\\a.txt",
      L"a.txt.",
      L"a.txt ",
      L"dir \\a.txt",
      L"a\\\\b",
      L"f.txt:stream",
      L"a<b", L"a>b", L"a\"b", L"a|b", L"a?b", L"a*b", L"a/b",
      std::wstring(L"a") + wchar_t(1) + L"b",
      std::wstring(256, L'n'),
  };
  for (const std::wstring& path : bad) {
    // Narrowing character by character is enough for the message, since all these paths are ASCII.
    EXPECT_FALSE(IsPlainPath(path, 20)) << std::string(path.begin(), path.end());
  }
  // One character more than the longest plain path above: 10 + 1 + 249 = 260.
  EXPECT_FALSE(IsPlainPath(std::wstring(258 - 10 + 1, L'n'), 10));  // 260 characters
}

// Counts the reads that reach the file.
class CountingSource : public ByteSource {
 public:
  CountingSource(const std::string& bytes) : inner_(bytes.data(), bytes.size()) {}
  uint64_t Size() const override { return inner_.Size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) override {
    // Counted before the inner read, so reads that fail are counted too.
    ++reads;
    return inner_.ReadAt(offset, buffer, n);
  }
  // Public so that a test can set it back to 0 and count only one stretch of its reads.
  int reads = 0;

 private:
  MemorySource inner_;
};

// The record's part of the unpacking's one rule, in its order of tests:
// path, folder or file, file name, encryption, method (a delta is made, not
// decoded); a folder entry carries no data to judge, and one that names the
// target folder itself is skipped.
TEST(EntryTakeTest, EachEntryIsTakenSkippedOrRefusedByItsRecord) {
  // Several records break two rules at once and so fix which test comes first: an encrypted file
  // that climbs out is refused for its path, an encrypted file of method 12 for its encryption. A
  // folder passes with the same flag and method, because only its path is judged.
  const struct {
    const char* what;
    std::string name;
    uint16_t flags, method;
    EntryTake expected;
    // Also tells how far the judging came. A refusal because of the path leaves this empty, while
    // a refusal for encryption or method comes after the mapping and keeps the mapped path.
    std::wstring relative;
  } cases[] = {
      {"stored file", "AP1/QX-Folder/a.dll", 0, kMethodStored, EntryTake::kTakeFile, L"AP1\\QX-Folder\\a.dll"},
      {"deflated file", "AP1/a.dll", 0, kMethodDeflate, EntryTake::kTakeFile, L"AP1\\a.dll"},
      {"Zstandard file", "AP1/a.dll", 0, kMethodZstd, EntryTake::kTakeFile, L"AP1\\a.dll"},
      {"dot-dot that stays inside", "AP1/QX-Folder/../x.dll", 0, kMethodStored, EntryTake::kTakeFile, L"AP1\\x.dll"},
      {"folder", "AP1/QX-Folder/", 0, kMethodStored, EntryTake::kTakeFolder, L"AP1\\QX-Folder"},
      {"folder of another method, encrypted", "AP1/", kFlagEncrypted, 12, EntryTake::kTakeFolder, L"AP1"},
      {"path climbs out", "../a.dll", 0, kMethodStored, EntryTake::kRefuseClimbsOut, L""},
      {"path climbs out further down", "AP1/QX-Folder/../../../a.dll", 0, kMethodStored,
       EntryTake::kRefuseClimbsOut, L""},
      {"folder climbing out", "AP1/../../up/", 0, kMethodStored, EntryTake::kRefuseClimbsOut, L""},
      {"encrypted file climbing out", "../a.dll", kFlagEncrypted, kMethodStored, EntryTake::kRefuseClimbsOut, L""},
      {"part of dots", "AP1/.../a.dll", 0, kMethodStored, EntryTake::kRefuseDotsAndBlanks, L""},
      {"part of dots and blanks", "AP1/. ./a.dll", 0, kMethodStored, EntryTake::kRefuseDotsAndBlanks, L""},
      {"folder naming the target folder", "./", 0, kMethodStored, EntryTake::kSkipTargetFolder, L""},
      {"folder naming the target folder by climbing back", "AP1/../", 0, 12, EntryTake::kSkipTargetFolder, L""},
      {"file naming the target folder, no separator", ".", 0, kMethodStored, EntryTake::kRefuseNoFileName, L""},
      {"encrypted file", "AP1/a.dll", kFlagEncrypted, kMethodDeflate, EntryTake::kRefuseEncrypted, L"AP1\\a.dll"},
      {"encrypted file of another method", "AP1/a.dll", kFlagEncrypted, 12, EntryTake::kRefuseEncrypted,
       L"AP1\\a.dll"},
      {"bzip2 file", "AP1/a.dll", 0, 12, EntryTake::kRefuseMethod, L"AP1\\a.dll"},
      {"delta file", "AP1/QX-Folder/a.dll", 0, kMethodDelta, EntryTake::kTakeDelta, L"AP1\\QX-Folder\\a.dll"},
      {"encrypted delta file", "AP1/a.dll", kFlagEncrypted, kMethodDelta, EntryTake::kRefuseEncrypted,
       L"AP1\\a.dll"},
      {"delta file naming the target folder", ".", 0, kMethodDelta, EntryTake::kRefuseNoFileName, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipEntry entry;
    entry.name = c.name;
    entry.flags = c.flags;
    entry.method = c.method;
    // Text from an earlier entry must not survive a refusal or a skip, so the output starts filled
    // and the comparison below covers every case.
    std::wstring relative = L"left over";
    const EntryTake take = HowTheUnpackingTakes(entry, &relative);
    EXPECT_EQ(take, c.expected);
    EXPECT_EQ(relative, c.relative);
    // Exactly the refused entries have a cause, and a record names them.
    EXPECT_EQ(RefusalCause(take, entry).empty(), !IsRefused(take));
    // A record that is not skipped has to be taken or refused. A new EntryTake value that neither
    // helper knows would fall through here once it has a case.
    EXPECT_EQ(IsTaken(take) || IsRefused(take), take != EntryTake::kSkipTargetFolder);
  }
}

// What a run's record says of a refused entry: the stored path as stored,
// quoted, and the cause; a name that could break the one-line record into
// two shows its control characters as "?".
TEST(EntryTakeTest, ARefusedEntryIsNamedWithItsCause) {
  // The same record is changed step by step below, so each check sees what the earlier ones left
  // in it.
  ZipEntry entry;
  entry.name = "AP1/../../x.dll";
  EXPECT_EQ(RefusedEntryText(EntryTake::kRefuseClimbsOut, entry),
            L"entry \"AP1/../../x.dll\": climbs out of its folder");
  entry.name = "AP1/a.bin";
  entry.method = 12;
  EXPECT_EQ(RefusedEntryText(EntryTake::kRefuseMethod, entry),
            L"entry \"AP1/a.bin\": uses compression method 12, which the unpacking does not take");
  // The carriage return, the line feed and the byte 1 each become one question mark. Written as
  // they are, the line feed would start a new line that reads like a field of the record.
  entry.name = std::string("AP1/a\r\nErrorCode=0\x01.dll");
  // The cause follows the EntryTake value passed in, not the record: the entry still has method 12
  // and no encryption flag, and the text says encrypted all the same.
  EXPECT_EQ(RefusedEntryText(EntryTake::kRefuseEncrypted, entry), L"entry \"AP1/a??ErrorCode=0?.dll\": is encrypted");
  entry.name = "AP1/\xC3\xA9.dll";  // UTF-8 when the entry says so
  entry.flags = kFlagUtf8Name;
  // Quotes the name in the same form but takes the cause as text, for problems that show up
  // outside the judging of the record.
  EXPECT_EQ(EntryProblemText(entry, L"its data is damaged"), L"entry \"AP1/\u00e9.dll\": its data is damaged");
  // Lists the refusals by hand, with two that no record in the table above leads to. A new refusal
  // must be added here to have its cause checked.
  const EntryTake refused[] = {EntryTake::kRefuseClimbsOut, EntryTake::kRefuseDotsAndBlanks,
                               EntryTake::kRefuseNoFileName, EntryTake::kRefuseEncrypted,
                               EntryTake::kRefuseMethod,     EntryTake::kRefuseOutsideFolder,
                               EntryTake::kRefuseTime};
  std::vector<std::wstring> causes;
  for (const EntryTake take : refused) {
    EXPECT_TRUE(IsRefused(take));
    const std::wstring cause = RefusalCause(take, entry);
    EXPECT_FALSE(cause.empty());
    // Each cause is looked up among those before it and only then added, so a text used twice is
    // found at its second use.
    EXPECT_EQ(std::count(causes.begin(), causes.end(), cause), 0) << "each cause says its own";
    causes.push_back(cause);
  }
}

// The list that the program states to the pack tool is the unpacking's rule:
// a file entry fails for its method exactly when the list lacks the method,
// and every listed method but the deltas (made from their bases) reads back.
TEST(EntryTakeTest, DecodedMethodsAreExactlyThoseTheUnpackingTakes) {
  // The counter is wider than the method field. A 16-bit counter would go from 0xFFFF back to 0
  // and the loop would not end.
  for (uint32_t method = 0; method <= 0xFFFF; ++method) {
    ZipEntry entry;
    // A plain path of a file that is not encrypted, so the method is the only thing left that can
    // decide.
    entry.name = "AP1/a.dll";
    entry.method = static_cast<uint16_t>(method);
    std::wstring relative;
    const EntryTake take = HowTheUnpackingTakes(entry, &relative);
    ASSERT_EQ(take != EntryTake::kRefuseMethod, DecodesMethod(entry.method)) << "method " << method;
    // Two method numbers count as deltas, and both must lead to the same way of taking the entry.
    ASSERT_EQ(take == EntryTake::kTakeDelta, method == kMethodDelta || method == kMethodDeltaSet) << "method " << method;
  }
  // Half random and half one repeated letter, so the decoders meet data that hardly shrinks as
  // well as a long run.
  const std::string data = PseudoRandomBytes(5000, 2) + std::string(5000, 'a');
  std::vector<TestZipEntry> entries;
  for (const uint16_t method : kDecodedMethods) {
    // The method number goes into the entry's name, which the trace of a failure then shows.
    if (!IsDeltaMethod(method)) entries.push_back({"m" + std::to_string(method), data, method});
  }
  ExpectEachEntryReadsBack(entries);
}

TEST(BufferedSourceTest, GivesTheSourcesBytesWithFewReads) {
  // The source has to be longer than the window by at least 8 bytes, because one of the reads
  // below takes window + 1 bytes from offset 7.
  const std::string bytes = PseudoRandomBytes(300000, 5);
  CountingSource counted(bytes);
  BufferedSource buffered(counted);
  const size_t window = BufferedSource::kWindowSize;
  // The reads jump forwards and backwards so that the buffer has to be refilled in both
  // directions, and their lengths stand just below, at and just above the window. Empty reads,
  // also the one exactly at the end of the source, succeed.
  const std::pair<uint64_t, size_t> reads[] = {
      {0, 46}, {46, 0}, {70000, 10}, {65530, 20}, {1000, window - 1}, {5, window}, {7, window + 1},
      {300000 - 30, 30}, {300000, 0}, {100, 3}, {299999, 1},
  };
  for (const auto& [offset, n] : reads) {
    // With n = 0 the address of got[0] is still valid, since it is the string's closing NUL.
    std::string got(n, '\0');
    ASSERT_TRUE(buffered.ReadAt(offset, &got[0], n)) << offset << " " << n;
    EXPECT_EQ(got, bytes.substr(static_cast<size_t>(offset), n)) << offset << " " << n;
  }
  char c = 0;
  // Byte 300000 is the first behind the end, and the next read, from 299990 with 11 bytes, asks
  // for one byte too many. Neither is shortened to what is there.
  EXPECT_FALSE(buffered.ReadAt(300000, &c, 1));
  EXPECT_FALSE(buffered.ReadAt(299990, &c, 11));
  // An empty read fails when it starts beyond the end, unlike the one at 300000 above.
  EXPECT_FALSE(buffered.ReadAt(400000, &c, 0));

  // Records read one after another take one read per window.
  counted.reads = 0;
  std::string record(46, '\0');
  // These are 4347 reads of 46 bytes, the fixed length of a central directory header. Without the
  // buffer each would reach the file; the limit below allows five.
  for (uint64_t at = 0; at + 46 <= 200000; at += 46) ASSERT_TRUE(buffered.ReadAt(at, &record[0], 46));
  EXPECT_LE(counted.reads, 5);
}

TEST(ZipReaderTest, ReadsStoredAndDeflatedEntriesInDirectoryOrder) {
  // Random bytes followed by a long run, 500000 in all. Two entries hold the same data, one of
  // them stored by method 0, so both ways of reading must give the same bytes.
  const std::string big = PseudoRandomBytes(200000, 1) + std::string(300000, 'z');
  const ReadResult r = ReadAll(BuildTestZip({{"one.txt", "hello"},
                                             {"two.bin", big, 0},
                                             {"three.bin", big},
                                             {"empty", ""},
                                             {"dir/", "", 0}},
                                            "a comment PK\x05\x06 with a false record"));
  ASSERT_TRUE(r.opened);
  // The archive comment holds the signature of an end record. A search from the end of the file
  // meets it before the real record, so the reader has to check more than the signature before it
  // trusts a match.
  EXPECT_EQ(r.names, (std::vector<std::string>{"one.txt", "two.bin", "three.bin", "empty", "dir/"}));
  for (ZipDataResult result : r.results) EXPECT_EQ(result, ZipDataResult::kOk);
  EXPECT_EQ(r.data[0], "hello");
  EXPECT_EQ(r.data[1], big);
  EXPECT_EQ(r.data[2], big);
  EXPECT_EQ(r.data[3], "");
}

TEST(ZipReaderTest, OutputComesInPiecesOfAtMost64KiB) {
  // A run of one letter packs into very little input, so the pieces are bounded by the output side
  // and not by how the input arrives.
  const std::string archive = BuildTestZip({{"big", std::string(1 << 20, 'a')}});
  MemorySource source(archive.data(), archive.size());
  ZipReader reader(source);
  ASSERT_TRUE(reader.Open());
  ZipEntry e;
  ASSERT_TRUE(reader.NextEntry(&e));
  StringSink sink;
  ASSERT_EQ(reader.ReadEntryData(e, sink), ZipDataResult::kOk);
  EXPECT_EQ(sink.bytes.size(), size_t{1} << 20);
  // 1048576 bytes in 16 writes are 65536 each, so the pieces are filled before they are passed on.
  EXPECT_EQ(sink.writes, 16);
}

// The archive itself is sound and opens; each fault belongs to one entry and shows as that entry's
// result. The reader then goes on to the next one, so a single archive can hold all six.
TEST(ZipReaderTest, EntryFaultsAreReportedPerEntry) {
  TestZipEntry badCrc{"crc", "some data here"};
  badCrc.badCrc = true;
  TestZipEntry storedBadCrc{"crc0", "some data here", 0};
  storedBadCrc.badCrc = true;
  TestZipEntry shortSize{"short", std::string(5000, 'q')};
  // The record says 4999 bytes while the data unpacks to 5000. The next entry has the opposite
  // fault: it promises 5001 and the data ends one byte early.
  shortSize.sizeDelta = -1;
  TestZipEntry longSize{"long", std::string(5000, 'q')};
  longSize.sizeDelta = 1;
  TestZipEntry encrypted{"locked", "secret"};
  // Bit 0 of the flags marks an encrypted entry.
  encrypted.flags = 1;
  TestZipEntry lzma{"lzma", "data", 14};
  const ReadResult r = ReadAll(BuildTestZip({badCrc, storedBadCrc, shortSize, longSize, encrypted, lzma}));
  ASSERT_TRUE(r.opened);
  // In the order in which the entries were given to the builder, so a new entry there needs its
  // result at the same place here.
  EXPECT_EQ(r.results, (std::vector<ZipDataResult>{ZipDataResult::kDamaged, ZipDataResult::kDamaged,
                                                   ZipDataResult::kDamaged, ZipDataResult::kDamaged,
                                                   ZipDataResult::kEncrypted, ZipDataResult::kUnsupportedMethod}));
  // More bytes than the record promises are never passed on.
  EXPECT_LE(r.data[2].size(), 4999u);
}

// Zstandard entries (method 93) come out byte for byte, among other entries,
// with one decoder kept from entry to entry.
TEST(ZstdEntryTest, ReadsZstandardEntriesBesideOthers) {
  // Several blocks and input reads; a long run in several output pieces.
  const std::string random = PseudoRandomBytes(2 * ZipReader::kInputBufferSize + 1000, 7);
  // Four full output buffers from one run, so the decoder must be called again for output it still
  // holds, even with no new input.
  const std::string text(4 * ZipReader::kOutputBufferSize, 't');
  TestZipEntry raw{"raw.bin", random, 93};  // as a streaming writer makes it: no size in the frame
  // The window of 2 to the power 23 is 8 MiB, the largest one taken.
  raw.stored = ZstdRawFrame(random, 23);
  const std::vector<TestZipEntry> entries = {{"one.txt", "hello", 93}, {"random.bin", random, 93},
                                             {"deflated", "in between"}, {"text.txt", text, 93},
                                             {"empty", "", 93},          raw};
  ExpectEachEntryReadsBack(entries);
}

// A damaged Zstandard entry is refused like a damaged deflated one, and the
// entry after it still reads.
TEST(ZstdEntryTest, DamagedFramesAreRefused) {
  // The damage is done to a real frame of this data. The entry's own data stays the undamaged
  // content, against which the amount passed on is measured.
  const std::string data = PseudoRandomBytes(5000, 3) + std::string(100000, 'q');
  const std::string frame = ZstdFrame(data);
  std::string flipped = frame;
  // XOR with a value other than 0 changes the byte whatever it was, so the frame is sure to
  // differ.
  flipped[frame.size() / 2] ^= 0x5A;
  std::string badMagic = frame;
  badMagic[0] ^= 0x01;
  struct Case {
    const char* name;
    TestZipEntry entry;
  };
  // Gives the entry these stored bytes in place of the frame the builder would make from the data.
  auto entry = [&](const std::string& stored) {
    TestZipEntry e{"e", data, 93};
    e.stored = stored;
    return e;
  };
  // The first three cases start from the good frame and get their fault by index below the table,
  // so they must stay in the first three places. The last three declare windows of 2 to the power
  // 24, 27 and 31 bytes and are refused for that alone, as their content is only 105000 bytes.
  Case cases[] = {
      {"CRC mismatch", entry(frame)},
      {"recorded size one short", entry(frame)},
      {"recorded size one long", entry(frame)},
      {"frame cut short", entry(frame.substr(0, frame.size() - 7))},
      {"frame cut to its header", entry(frame.substr(0, 6))},
      {"bytes after the frame", entry(frame + "PK")},
      {"a byte changed inside", entry(flipped)},
      {"not a frame", entry(badMagic)},
      {"window of 16 MiB", entry(ZstdRawFrame(data, 24))},
      {"window of 128 MiB (the library's own bound)", entry(ZstdRawFrame(data, 27))},
      {"window of 2 GiB", entry(ZstdRawFrame(data, 31))},
  };
  cases[0].entry.badCrc = true;
  cases[1].entry.sizeDelta = -1;
  cases[2].entry.sizeDelta = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry behind the damaged one uses the same method, so it also shows that nothing of the
    // failed frame stays in the decoder.
    const ReadResult r = ReadAll(BuildTestZip({c.entry, {"after", data, 93}}));
    ASSERT_TRUE(r.opened);
    // An ASSERT, because the checks below index both entries.
    ASSERT_EQ(r.results.size(), 2u);
    EXPECT_EQ(r.results[0], ZipDataResult::kDamaged);
    // More bytes than the record promises are never passed on.
    EXPECT_LE(r.data[0].size(), static_cast<size_t>(static_cast<int64_t>(data.size()) + c.entry.sizeDelta));
    EXPECT_EQ(r.results[1], ZipDataResult::kOk);
    EXPECT_TRUE(r.data[1] == data);
  }
}

// The bound is the frame's window, not the entry's size: 8 MiB reads.
TEST(ZstdEntryTest, WindowUpToEightMiBIsTaken) {
  // Logarithms to base 2: 1 KiB, 128 KiB and 8 MiB. The data is 1000 bytes each time, so only the
  // declared window changes.
  for (const int windowLog : {10, 17, 23}) {
    SCOPED_TRACE(windowLog);
    const std::string data = PseudoRandomBytes(1000, 9);
    TestZipEntry e{"e", data, 93};
    e.stored = ZstdRawFrame(data, windowLog);
    const ReadResult r = ReadAll(BuildTestZip({e}));
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0], ZipDataResult::kOk);
    EXPECT_TRUE(r.data[0] == data);
  }
}

// Each case but the first four changes a few bytes of one good archive. Its end record is the last
// 22 bytes, as there is no comment, so a field lies at size - 22 plus its offset in the record: 4
// for the disk number, 8 and 10 for the two entry counts, 16 for the directory's offset.
TEST(ZipReaderTest, RefusesWhatIsNotAReadableArchive) {
  const std::string good = BuildTestZip({{"a", "b"}});
  std::string zip64 = good;
  // Entries on this disk and in all: 0xFFFF, with no locator to say more, so
  // 65535 entries that the directory cannot hold.
  zip64[good.size() - 22 + 8] = '\xff';
  zip64[good.size() - 22 + 9] = '\xff';
  zip64[good.size() - 22 + 10] = '\xff';
  zip64[good.size() - 22 + 11] = '\xff';
  std::string badDirectory = good;
  // The central header is 46 bytes and the name one more, so going back 47 from the end record
  // reaches the first byte of the signature.
  badDirectory[good.size() - 22 - 47] ^= 1;  // central header signature
  std::string multiDisk = good;
  multiDisk[good.size() - 22 + 4] = 1;
  std::string pastEnd = good;
  pastEnd[good.size() - 22 + 16] = '\x7f';  // directory offset beyond the end record
  const std::string cases[] = {"", "PK", std::string(100, 'x'), good.substr(0, good.size() - 1), zip64,
                               badDirectory, multiDisk, pastEnd};
  for (const std::string& archive : cases) EXPECT_FALSE(ReadAll(archive).opened) << archive.size();
  // The unchanged archive opens, so the refusals above come from the changes. An archive without
  // entries is valid too.
  EXPECT_TRUE(ReadAll(good).opened);
  EXPECT_TRUE(ReadAll(BuildTestZip({})).opened);
}

// Every ZIP64 record and field, where no limit needs them: the reader takes
// the values they carry in place of the markers.
TEST(Zip64ReaderTest, TakesEveryZip64RecordAndField) {
  const std::string data = PseudoRandomBytes(3000, 7) + std::string(5000, 'r');
  // The bits in central choose which fields move into the ZIP64 block of the directory, and local
  // does the same for the sizes in the local header.
  auto entry = [&](uint16_t method, uint8_t central, bool local) {
    TestZipEntry e{"AP1/QX-Folder/f.bin", data, method};
    e.zip64Central = central;
    e.zip64Local = local;
    return e;
  };
  TestZipEntry withOtherBlocks = entry(8, kZip64Size | kZip64Compressed, true);
  // Two well-formed blocks, each with two bytes of id, two bytes of length with the low byte
  // first, and then the content: one of 5 bytes and one of 0. The reader has to step over each by
  // 4 plus its length to find the ZIP64 block. The explicit lengths keep the NULs.
  withOtherBlocks.extraBefore = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9) + std::string("\x0a\x00\x00\x00", 4);
  TestZipEnd zip64End;
  zip64End.zip64 = true;
  // A copy taken after zip64 was set, as is the next one, so both have the ZIP64 records and
  // differ in one thing only.
  TestZipEnd countsKept = zip64End;
  countsKept.classicEntriesKept = true;
  TestZipEnd oneDiskSaidZero = zip64End;
  oneDiskSaidZero.locatorDisks = 0;
  const struct {
    const char* what;
    TestZipEntry entry;
    TestZipEnd end;
  } cases[] = {
      {"sizes in the central block, deflated", entry(8, kZip64Size | kZip64Compressed, false), {}},
      {"sizes in the central block, stored", entry(0, kZip64Size | kZip64Compressed, false), {}},
      {"size alone in the central block", entry(8, kZip64Size, false), {}},
      {"compressed size alone in the central block", entry(8, kZip64Compressed, false), {}},
      {"offset in the central block", entry(8, kZip64Offset, false), {}},
      {"disk in the central block", entry(8, kZip64Disk, false), {}},
      {"every central field", entry(8, kZip64Size | kZip64Compressed | kZip64Offset | kZip64Disk, false), {}},
      {"local sizes in a ZIP64 block", entry(8, kZip64Size | kZip64Compressed, true), {}},
      {"local block, classic central fields", entry(0, 0, true), {}},
      {"other extra blocks before the ZIP64 one", withOtherBlocks, {}},
      {"ZIP64 end record and locator", entry(8, 0, false), zip64End},
      {"ZIP64 end record, classic counts kept", entry(8, 0, false), countsKept},
      {"locator that counts no disks", entry(8, 0, false), oneDiskSaidZero},
      {"all at once", entry(8, kZip64Size | kZip64Compressed | kZip64Offset | kZip64Disk, true), zip64End},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stands on both sides of the tested entry. The one behind it is found only if the reader
    // steps over the extra fields by their right length.
    const TestZipEntry before{"AP1/first.txt", "first"};
    const ReadResult r = ReadAll(BuildTestZip({before, c.entry, before}, c.end));
    EXPECT_TRUE(r.opened);
    // Guards the indexes below. It reports and goes on with the next case, where an ASSERT would
    // end the whole test.
    if (r.names.size() != 3u) {
      ADD_FAILURE() << r.names.size() << " entries";
      continue;
    }
    EXPECT_EQ(r.names[1], "AP1/QX-Folder/f.bin");
    EXPECT_EQ(r.results, std::vector<ZipDataResult>(3, ZipDataResult::kOk));
    EXPECT_TRUE(r.data[1] == data);
    EXPECT_EQ(r.data[2], "first");
  }
}

// Sizes and offsets that the ZIP64 fields carry are 64-bit all through: an
// entry recorded as 4 GiB and more keeps its size, and a stored entry whose
// local and central sizes say 4 GiB + 5 while the archive holds 5 bytes is
// damaged, not a 5-byte entry.
TEST(Zip64ReaderTest, SizesPast4GiBAreNotCutTo32Bits) {
  // Stored, so the compressed size and the size are the same 5 bytes.
  TestZipEntry e{"big", "12345", 0};
  e.zip64Central = kZip64Size | kZip64Compressed;
  e.zip64Local = true;
  e.zip64ValueDelta = int64_t{1} << 32;
  // The local sizes grow by the same 4 GiB, so local and central header agree and the entry cannot
  // be refused for a mismatch between them.
  e.localSizeDelta = int64_t{1} << 32;
  const std::string archive = BuildTestZip({e});
  MemorySource source(archive.data(), archive.size());
  ZipReader reader(source);
  ASSERT_TRUE(reader.Open());
  ZipEntry entry;
  ASSERT_TRUE(reader.NextEntry(&entry));
  EXPECT_EQ(entry.size, (uint64_t{1} << 32) + 5);
  EXPECT_EQ(entry.compressedSize, (uint64_t{1} << 32) + 5);
  StringSink sink;
  // 4294967301 cut to 32 bits is 5, just what the archive holds, so a reader that lost the upper
  // half would report the entry as good.
  EXPECT_EQ(reader.ReadEntryData(entry, sink), ZipDataResult::kDamaged);
  EXPECT_EQ(sink.bytes, "");
}

TEST(Zip64ReaderTest, ReadsMoreThan65535Entries) {
  // More than the 16-bit counts of the classic end record can say, so the number has to come from
  // the ZIP64 one.
  constexpr size_t kCount = 70000;
  std::vector<TestZipEntry> entries(kCount);
  // Name and content carry the same number, so data read from a wrong offset would not match its
  // entry.
  for (size_t i = 0; i < kCount; ++i) entries[i] = TestZipEntry{"d/" + std::to_string(i), std::to_string(i), 0};
  TestZipEnd end;
  end.zip64 = true;
  const std::string archive = BuildTestZip(entries, end);
  MemorySource source(archive.data(), archive.size());
  ZipReader reader(source);
  ASSERT_TRUE(reader.Open());
  EXPECT_EQ(reader.EntryCount(), kCount);
  ZipEntry e;
  size_t seen = 0;
  while (reader.NextEntry(&e)) {
    ASSERT_EQ(e.name, "d/" + std::to_string(seen));
    // Reads the first entry, the last, and the one at index 65535, which is the first that a
    // 16-bit count cannot reach.
    if (seen == 0 || seen == 65535 || seen == kCount - 1) {
      StringSink sink;
      EXPECT_EQ(reader.ReadEntryData(e, sink), ZipDataResult::kOk) << seen;
      EXPECT_EQ(sink.bytes, std::to_string(seen));
    }
    ++seen;
  }
  // The reader stopped after the last entry, neither early nor by running on into the end records.
  EXPECT_EQ(seen, kCount);
}

// ZIP64 records that lie fail like any damaged archive: the directory's at
// the open, an entry's when its data is read. Nothing is passed on.
TEST(Zip64ReaderTest, RefusesZip64RecordsThatLie) {
  const std::string data(4000, 'x');
  auto entry = [&](uint8_t central) {
    TestZipEntry e{"AP1/QX-Folder/f.txt", data};
    e.zip64Central = central;
    return e;
  };
  // Makes the ZIP64 end records first and then applies the one change that turns them into a lie.
  auto end = [](auto change) {
    TestZipEnd e;
    e.zip64 = true;
    change(e);
    return e;
  };
  TestZipEntry shortBlock = entry(kZip64Size | kZip64Compressed);
  // The block should hold two 8-byte values and is one byte short, so the second cannot be read
  // whole. The next entry loses all 8 bytes of its single value while the classic field still
  // points to the block.
  shortBlock.zip64Cut = 1;
  TestZipEntry emptyBlock = entry(kZip64Size);
  emptyBlock.zip64Cut = 8;
  TestZipEntry blockPastTheField = entry(kZip64Size);
  // The low byte comes first, so ff 00 is 255. The ZIP64 block that comes next is much shorter
  // than that, and the reader must notice before it steps past the field.
  blockPastTheField.extraBefore = std::string("\x99\x99\xff\x00", 4);  // says 255 bytes follow
  TestZipEntry otherDisk = entry(kZip64Disk);
  otherDisk.zip64Disk = 1;
  TestZipEntry offsetPastDirectory = entry(kZip64Offset);
  // Cut to 32 bits this would again be the true offset, so only a 64-bit comparison finds it.
  offsetPastDirectory.zip64ValueDelta = int64_t{1} << 32;
  TestZipEntry offsetWraps = entry(kZip64Offset);
  offsetWraps.zip64ValueDelta = -1;  // offset 0 less 1: the largest 64-bit number
  TestZipEntry localDisagrees = entry(kZip64Size | kZip64Compressed);
  localDisagrees.zip64Local = true;
  // The local header says 4001 bytes and the directory 4000. A local size must equal the central
  // one, whichever of them is used for reading.
  localDisagrees.localSizeDelta = 1;
  TestZipEntry classicLocalDisagrees = entry(0);
  classicLocalDisagrees.localSizeDelta = -1;
  TestZipEntry localBlockOnlyHere = entry(0);
  localBlockOnlyHere.zip64Local = true;
  // 4 GiB + 4000 against 4000 in the directory: the lower 32 bits agree, so the comparison has to
  // cover all 64.
  localBlockOnlyHere.localSizeDelta = int64_t{1} << 32;
  TestZipEntry compressedPastEverything = entry(kZip64Compressed);
  // The data packs to fewer than 4096 bytes, so the sum falls below 0 and wraps to nearly 2 to the
  // power 64. Adding an offset to such a size could wrap once more to a small number, so the bound
  // has to hold without trusting that sum.
  compressedPastEverything.zip64ValueDelta = -4096;  // wraps far past the archive
  TestZipEntry sizeTooLarge = entry(kZip64Size);
  // The record promises 4 GiB more than the data unpacks to, so the data ends first and the entry
  // is damaged.
  sizeTooLarge.zip64ValueDelta = int64_t{1} << 32;
  // Lies about the directory, including entry counts, disks and header offsets, must fail the
  // open, before any entry is handed out. Lies about an entry's sizes come out only when its data
  // is read. A count of 2 to the power 40 and more cannot be true in a small directory, as each
  // central header takes at least 46 bytes.
  const struct {
    const char* what;
    TestZipEntry entry;
    TestZipEnd end;
    bool opens;  // else the open fails; when it opens, the entry is damaged
  } cases[] = {
      {"ZIP64 block too short", shortBlock, {}, false},
      {"ZIP64 block empty", emptyBlock, {}, false},
      {"an extra block running past the field", blockPastTheField, {}, false},
      {"entry on another disk", otherDisk, {}, false},
      {"local header offset past the directory", offsetPastDirectory, {}, false},
      {"local header offset that wraps", offsetWraps, {}, false},
      {"locator outside the file", entry(0), end([](TestZipEnd& e) { e.locatorDelta = 1 << 20; }), false},
      {"locator before the file's start", entry(0), end([](TestZipEnd& e) { e.locatorDelta = -(int64_t{1} << 40); }),
       false},
      {"locator at no ZIP64 end record", entry(0), end([](TestZipEnd& e) { e.locatorDelta = -4; }), false},
      {"locator of several disks", entry(0), end([](TestZipEnd& e) { e.locatorDisks = 2; }), false},
      {"entry count the directory cannot hold", entry(0),
       end([](TestZipEnd& e) { e.zip64EntriesDelta = int64_t{1} << 40; }), false},
      {"one entry more than there is", entry(0), end([](TestZipEnd& e) { e.zip64EntriesDelta = 1; }), false},
      {"classic count against the ZIP64 one", entry(0), end([](TestZipEnd& e) {
         // The classic record keeps the true count of 1 while the ZIP64 record says 0. A classic
         // count that is not the marker has to agree with the ZIP64 one.
         e.classicEntriesKept = true;
         e.zip64EntriesDelta = -1;
       }),
       false},
      {"directory offset that misses the directory", entry(0),
       end([](TestZipEnd& e) { e.zip64OffsetDelta = 2; }), false},
      {"directory offset past the record", entry(0),
       end([](TestZipEnd& e) { e.zip64OffsetDelta = int64_t{1} << 33; }), false},
      {"local ZIP64 size against the central one", localDisagrees, {}, true},
      {"local size against the central one", classicLocalDisagrees, {}, true},
      {"local ZIP64 size where the central one is small", localBlockOnlyHere, {}, true},
      {"compressed size past the archive", compressedPastEverything, {}, true},
      {"size past what the data holds", sizeTooLarge, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult r = ReadAll(BuildTestZip({c.entry}, c.end));
    EXPECT_EQ(r.opened, c.opens);
    // Goes on to the entry checks only when the archive opened and was meant to; a wrong open was
    // reported just above.
    if (!r.opened || !c.opens) continue;
    EXPECT_EQ(r.results, std::vector<ZipDataResult>{ZipDataResult::kDamaged});
    // Even an entry that promises more than 4 GiB passes on at most the 4000 bytes that are there.
    // The size check keeps the index valid if the result list came out wrong.
    if (r.data.size() == 1) EXPECT_LE(r.data[0].size(), data.size());
  }
}

}  // namespace

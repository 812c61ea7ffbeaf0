// Archive extraction of real files into a real folder, as a table of archives
// and the folder they leave, plus the cases that need a prepared folder.

#include "container/zip_extract.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "container/zip_reader.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_zip_builder.h"

namespace {

// kNone leaves the archive path absent, which must fail differently from a file of no bytes.
enum class Archive { kNone, kBytes };

// One archive and what its extraction must leave. The files are checked in failing rows too:
// entries taken before the stop stay on disk.
struct ExtractCase {
  const char* name;
  Archive archive;
  std::string bytes;
  bool done;
  std::vector<std::pair<std::wstring, std::string>> files;  // below the target folder
  std::vector<std::wstring> absent;  // below the temporary folder (the target's parent)
  // Stays empty in rows that succeed and in the one whose archive is absent, and is compared there
  // as well, so a stray cause fails the row.
  std::wstring cause = {};  // of a failure that no Windows error tells
};

// Method 8 is deflate and 0 is stored. What is not set here keeps the defaults of TestZipEntry.
TestZipEntry Entry(std::string name, std::string data, uint16_t method = 8) {
  TestZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

// Works on its own copy, so an entry already in a list changes when the result is assigned back to
// it.
TestZipEntry WithBadCrc(TestZipEntry e) {
  e.badCrc = true;
  return e;
}

// The rows from a missing archive to one with no entries expect no target folder at all: it is not
// made before an entry needs it. In the climbing row, "x/../inside.txt" goes down one level and
// back up, so it lands in T as inside.txt; "../evil.txt" would land beside T, which is why its
// absent path has no "T\\" in front. The entry after it must not appear either, although its own
// name is harmless.
std::vector<ExtractCase> Cases() {
  TestZipEntry encrypted = Entry("T2/locked.txt", "secret");
  // Bit 0 of a ZIP entry's flags marks it as encrypted.
  encrypted.flags = 1;
  TestZipEntry longer = Entry("big.txt", std::string(70000, 'b'));
  // The record gives 69900 bytes for data that unpacks to 70000.
  longer.sizeDelta = -100;
  // Past the reader's buffers: read and written in more than one piece.
  constexpr size_t kLarge = ZipReader::kOutputBufferSize + ZipReader::kInputBufferSize + 1000;
  // Shared by the CRC row and the size row: both kinds of mismatch are reported in the same words.
  constexpr wchar_t kDamaged[] = L"its data is damaged or does not match its record";
  return {
      {"no archive file", Archive::kNone, "", false, {}, {L"T"}},
      {"empty file", Archive::kBytes, "", false, {}, {L"T"},
       L"the archive is not a ZIP archive that the unpacking can read"},
      {"not a ZIP archive", Archive::kBytes, std::string(5000, 'n'), false, {}, {L"T"},
       L"the archive is not a ZIP archive that the unpacking can read"},
      {"no entries", Archive::kBytes, BuildTestZip({}), true, {}, {L"T"}},
      {"third entry of a method this reader does not know", Archive::kBytes,
       BuildTestZip({Entry("a.txt", "A"), Entry("b.txt", "B", 0), Entry("c.txt", "C", 14), Entry("d.txt", "D")}), false,
       {{L"a.txt", "A"}, {L"b.txt", "B"}}, {L"T\\c.txt", L"T\\d.txt"},
       L"entry \"c.txt\": uses compression method 14, which the unpacking does not take"},
      {"first entry of a method this reader does not know", Archive::kBytes,
       BuildTestZip({Entry("AP1/QX-Folder/a.txt", "A", 12), Entry("AP1/QX-Folder/b.txt", "B")}), false, {},
       {L"T\\AP1\\QX-Folder\\a.txt", L"T\\AP1\\QX-Folder\\b.txt"},
       L"entry \"AP1/QX-Folder/a.txt\": uses compression method 12, which the unpacking does not take"},
      {"CRC failure in the second entry", Archive::kBytes,
       BuildTestZip({Entry("a.txt", "A"), WithBadCrc(Entry("b.txt", "B")), Entry("c.txt", "C")}), false,
       {{L"a.txt", "A"}}, {L"T\\c.txt"}, std::wstring(L"entry \"b.txt\": ") + kDamaged},
      {"more data than recorded", Archive::kBytes, BuildTestZip({Entry("a.txt", "A"), longer, Entry("c.txt", "C")}),
       false, {{L"a.txt", "A"}}, {L"T\\c.txt"}, std::wstring(L"entry \"big.txt\": ") + kDamaged},
      {"encrypted entry", Archive::kBytes, BuildTestZip({Entry("a.txt", "A"), encrypted}), false, {{L"a.txt", "A"}},
       {L"T\\T2\\locked.txt"}, L"entry \"T2/locked.txt\": is encrypted"},
      // Once declined with the entries before it kept and the unpacking
      // reported done: a payload cut short passed for a whole one.
      {"dot-dot that climbs above the target", Archive::kBytes,
       BuildTestZip({Entry("x/../inside.txt", "I"), Entry("../evil.txt", "E"), Entry("after.txt", "F")}), false,
       {{L"inside.txt", "I"}}, {L"evil.txt", L"T\\after.txt"}, L"entry \"../evil.txt\": climbs out of its folder"},
      {"deeper dot-dot", Archive::kBytes, BuildTestZip({Entry("a/b/../../../evil.txt", "E")}), false, {},
       {L"evil.txt"}, L"entry \"a/b/../../../evil.txt\": climbs out of its folder"},
      {"a part of dots and blanks", Archive::kBytes, BuildTestZip({Entry("a.txt", "A"), Entry("x/. ./b.txt", "B")}),
       false, {{L"a.txt", "A"}}, {L"T\\x", L"T\\b.txt"},
       L"entry \"x/. ./b.txt\": has a part made only of dots and blanks"},
      {"a file entry with no file name", Archive::kBytes, BuildTestZip({Entry("a.txt", "A"), Entry("x/..", "B")}),
       false, {{L"a.txt", "A"}}, {}, L"entry \"x/..\": is a file entry with no file name"},
      {"drive letters and leading separators", Archive::kBytes,
       BuildTestZip({Entry("C:/abs/c.txt", "c"), Entry("/lead/d.txt", "d"), Entry("\\\\server\\share\\e.txt", "e"),
                     Entry("C:\\f.txt", "f")}),
       true, {{L"abs\\c.txt", "c"}, {L"lead\\d.txt", "d"}, {L"server\\share\\e.txt", "e"}, {L"f.txt", "f"}}, {}},
      {"folders from file paths only", Archive::kBytes,
       BuildTestZip({Entry("AP1/QX-Folder/deep/er/f.txt", "f"), Entry("AP1/For Windows/w.txt", "w", 0)}), true,
       {{L"AP1\\QX-Folder\\deep\\er\\f.txt", "f"}, {L"AP1\\For Windows\\w.txt", "w"}}, {}},
      {"large entries through more than one buffer", Archive::kBytes,
       BuildTestZip({Entry("r.bin", PseudoRandomBytes(kLarge, 9)), Entry("s.bin", PseudoRandomBytes(kLarge + 1, 8), 0)}),
       true, {{L"r.bin", PseudoRandomBytes(kLarge, 9)}, {L"s.bin", PseudoRandomBytes(kLarge + 1, 8)}}, {}},
  };
}

TEST(ExtractZipFileTest, ArchivesAndTheFoldersTheyLeave) {
  // Each row gets a temporary folder of its own, so files left by one cannot satisfy or break the
  // next.
  for (const ExtractCase& c : Cases()) {
    TempDir dir;
    const std::wstring archive = dir / L"AP1.zip";
    if (c.archive == Archive::kBytes) WriteBytes(archive, c.bytes);
    const PhaseResult unpacked = ExtractZipFile(archive, dir / L"T");
    EXPECT_EQ(unpacked.done, c.done) << c.name;
    EXPECT_EQ(unpacked.cause, c.cause) << c.name;
    if (c.archive == Archive::kNone) {
      EXPECT_EQ(unpacked.error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
      EXPECT_EQ(unpacked.where, archive);
    } else if (!c.done && c.cause.rfind(L"entry ", 0) == 0) {
      // A failure that lies in an entry has no Windows error to give: the code stays 0 and the
      // cause carries the entry's name. The two rows whose file is no ZIP archive have a cause
      // without that prefix and are not held to this.
      EXPECT_EQ(unpacked.error, 0u) << c.name;
      EXPECT_EQ(unpacked.where, L"") << c.name << ": the entry is named in the cause";
    }
    for (const auto& [path, bytes] : c.files) {
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, and
      // some rows hold more bytes than the reader's two buffers together.
      EXPECT_TRUE(ReadBytes(dir / (L"T\\" + path)) == bytes) << c.name;
    }
    for (const std::wstring& path : c.absent) EXPECT_FALSE(Exists(dir / path)) << c.name;
    // The archive is closed on every path.
    if (c.archive == Archive::kBytes) {
      // Windows refuses the deletion while a handle that does not share it is open, so a leaked
      // archive handle shows up here.
      EXPECT_TRUE(::DeleteFileW(archive.c_str())) << c.name;
    }
  }
}

TEST(ExtractZipFileTest, FilesOfAnEarlierRunAreReplaced) {
  TempDir dir;
  // Much longer than the three bytes that replace it: writing over it without cutting it short
  // would leave a tail of old bytes.
  WriteBytes(dir / L"T\\AP1\\a.txt", std::string(100000, 'o'));
  WriteBytes(dir / L"AP1.zip", BuildTestZip({Entry("AP1/a.txt", "new")}));
  EXPECT_TRUE(ExtractZipFile(dir / L"AP1.zip", dir / L"T").done);
  EXPECT_EQ(ReadBytes(dir / L"T\\AP1\\a.txt"), "new");
}

TEST(ExtractZipFileTest, ReadOnlyFileInTheWayFailsTheExtraction) {
  TempDir dir;
  const std::wstring blocked = dir / L"T\\b.txt";
  WriteBytes(blocked, "old");
  ASSERT_TRUE(::SetFileAttributesW(blocked.c_str(), FILE_ATTRIBUTE_READONLY));
  // The blocked name stands between two free ones, to show that the entry before it is kept and
  // the one behind it is never written.
  WriteBytes(dir / L"AP1.zip", BuildTestZip({Entry("a.txt", "A"), Entry("b.txt", "B"), Entry("c.txt", "C")}));
  const PhaseResult unpacked = ExtractZipFile(dir / L"AP1.zip", dir / L"T");
  EXPECT_FALSE(unpacked.done);
  // Where Wine lets root write a read-only file, deleting one still fails.
  EXPECT_EQ(unpacked.error, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  // Here the system refused a file, so the result names that path next to the error code, unlike
  // the failures told by a cause.
  EXPECT_EQ(unpacked.where, blocked);
  EXPECT_EQ(ReadBytes(dir / L"T\\a.txt"), "A");
  EXPECT_EQ(ReadBytes(blocked), "old");
  EXPECT_FALSE(Exists(dir / L"T\\c.txt"));
}

// Windows' own part of the rule. A path that its path rules put outside
// the folder (a device name, as Wine and Windows before 11 read one) is
// refused before anything of it is written. A folder entry that names the
// target folder itself is skipped: that folder is not the payload's, and
// keeps its own attributes.
TEST(ExtractZipFileTest, WindowsOwnRulesRefuseOrSkipAnEntry) {
  TempDir dir;
  WriteBytes(dir / L"AP1.zip", BuildTestZip({Entry("a.txt", "A"), Entry("AP1/QX-Folder/CON", "c"), Entry("b.txt", "B")}));
  const PhaseResult refused = ExtractZipFile(dir / L"AP1.zip", dir / L"T");
  EXPECT_FALSE(refused.done);
  EXPECT_EQ(refused.cause, L"entry \"AP1/QX-Folder/CON\": lies outside its folder by Windows' own path rules");
  EXPECT_EQ(ReadBytes(dir / L"T\\a.txt"), "A");
  // Not even the parent folders of the refused entry are made, so the path is judged before any
  // folder is created for it.
  EXPECT_FALSE(Exists(dir / L"T\\AP1"));
  EXPECT_FALSE(Exists(dir / L"T\\b.txt"));

  TempDir other;
  const std::wstring target = other / L"T";
  MakeFolders(target);
  // "./" comes down to the target folder itself. The hidden attribute it carries would show on
  // that folder if the entry were applied instead of skipped.
  TestZipEntry itself = Entry("./", "", 0);
  itself.externalAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN;
  WriteBytes(other / L"AP1.zip", BuildTestZip({itself, Entry("a.txt", "A")}));
  EXPECT_TRUE(ExtractZipFile(other / L"AP1.zip", target).done);
  // A failed query returns a value with all bits set, so a missing folder would fail this check
  // too.
  EXPECT_EQ(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(ReadBytes(target + L"\\a.txt"), "A");
}

TEST(ExtractZipFileTest, FolderEntriesTimesAndAttributesAreKept) {
  TempDir dir;
  TestZipEntry folder = Entry("AP1/empty/", "", 0);
  folder.externalAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN;
  TestZipEntry file = Entry("AP1/ro.txt", "read only");
  file.externalAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below: 44
  // is 2024.
  file.dosDate = (44 << 9) | (3 << 5) | 15;  // 2024-03-15
  // A DOS time counts seconds in steps of two, so 15 stands for 30 and an odd second could not be
  // expected back.
  file.dosTime = (10 << 11) | (20 << 5) | 15;  // 10:20:30
  TestZipEntry unixFile = Entry("AP1/unix.txt", "u");
  // The high byte 3 names Unix as the maker, which tells the reader to take the attributes as a
  // file mode; the low byte 20 is ZIP version 2.0.
  unixFile.madeBy = (3 << 8) | 20;
  // The mode sits in the upper 16 bits. With no write bit in 0444, the file must come out
  // read-only.
  unixFile.externalAttributes = 0100444u << 16;  // r--r--r--
  WriteBytes(dir / L"AP1.zip", BuildTestZip({folder, file, unixFile}));
  EXPECT_TRUE(ExtractZipFile(dir / L"AP1.zip", dir / L"T").done);

  // Checked before the attribute, because a missing path reads as all bits set and would pass for
  // hidden.
  EXPECT_TRUE(IsFolder(dir / L"T\\AP1\\empty"));
  EXPECT_TRUE(::GetFileAttributesW((dir / L"T\\AP1\\empty").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(::GetFileAttributesW((dir / L"T\\AP1\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(::GetFileAttributesW((dir / L"T\\AP1\\unix.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(::GetFileAttributesExW((dir / L"T\\AP1\\ro.txt").c_str(), GetFileExInfoStandard, &data));
  FILETIME local{};
  SYSTEMTIME time{};
  // ZIP times are local and carry no zone, while the file system keeps UTC. This call applies the
  // offset in force now, not the one of the file's date, so hour 10 comes back just when the
  // extraction used the same offset.
  ASSERT_TRUE(::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local));
  ASSERT_TRUE(::FileTimeToSystemTime(&local, &time));
  EXPECT_EQ(time.wYear, 2024);
  EXPECT_EQ(time.wMonth, 3);
  EXPECT_EQ(time.wDay, 15);
  EXPECT_EQ(time.wHour, 10);
  EXPECT_EQ(time.wMinute, 20);
  EXPECT_EQ(time.wSecond, 30);
}

}  // namespace

// Past its first entries the extraction writes on helper threads. Each kind
// of stop, placed among many small entries, must leave what taking them one
// after another leaves: everything before it, nothing behind it.
TEST(ExtractZipFileTest, ManyEntriesEndAsOneAfterAnother) {
  // The stop at entry 40 has 40 entries before it and 29 behind it, enough for work to be under
  // way on both sides of it.
  constexpr int kCount = 70;
  constexpr int kAt = 40;
  auto name = [](int i) { return "p" + std::to_string(i) + ".txt"; };
  // The text differs from entry to entry, so data written under the wrong name is noticed.
  auto data = [](int i) { return "data of entry " + std::to_string(i); };
  // The last two are no stops: the extraction must run to its end and still give the result of
  // working in order.
  enum class Stop {
    kBadCrc, kUnknownMethod, kClimbsOut, kBadTime, kReadOnlyInTheWay, kSameNameTwice, kEarlierFile
  };
  struct Case {
    const char* name;
    Stop stop;
    bool done;
  };
  const Case cases[] = {
      {"bad CRC", Stop::kBadCrc, false},
      {"unknown method", Stop::kUnknownMethod, false},
      {"a path that climbs out", Stop::kClimbsOut, false},
      {"a time Windows cannot take", Stop::kBadTime, false},
      {"read-only file in the way", Stop::kReadOnlyInTheWay, false},
      {"an earlier name again", Stop::kSameNameTwice, true},
      {"a file of an earlier run", Stop::kEarlierFile, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<TestZipEntry> entries;
    for (int i = 0; i < kCount; ++i) entries.push_back(Entry(name(i), data(i)));
    // Where entry kAt would go under its usual name. Two cases put an old file there before the
    // extraction starts.
    const std::wstring at = dir / (L"T\\p" + std::to_wstring(kAt) + L".txt");
    switch (c.stop) {
      case Stop::kBadCrc: entries[kAt] = WithBadCrc(entries[kAt]); break;
      case Stop::kUnknownMethod: entries[kAt].method = 14; break;
      // Resolves to p40.txt beside T, the path looked at near the end of the loop.
      case Stop::kClimbsOut: entries[kAt].name = "../" + name(kAt); break;
      // 0x59A1 splits into year 44 (2024), month 13 and day 1.
      case Stop::kBadTime: entries[kAt].dosDate = 0x59A1; break;  // month 13
      case Stop::kReadOnlyInTheWay:
        WriteBytes(at, "old");
        ASSERT_TRUE(::SetFileAttributesW(at.c_str(), FILE_ATTRIBUTE_READONLY));
        break;
      // Entry 40 takes the name p37.txt, so two entries write one file and the later one must win,
      // whichever thread finishes first. No entry is called p40.txt then.
      case Stop::kSameNameTwice: entries[kAt] = Entry(name(kAt - 3), "second"); break;
      case Stop::kEarlierFile: WriteBytes(at, std::string(5000, 'o')); break;
    }
    WriteBytes(dir / L"AP1.zip", BuildTestZip(entries));
    EXPECT_EQ(ExtractZipFile(dir / L"AP1.zip", dir / L"T").done, c.done) << c.name;
    // Index kAt is passed over here, since what stands at that path depends on the kind of stop.
    for (int i = 0; i < kCount; ++i) {
      const std::wstring path = dir / (L"T\\p" + std::to_wstring(i) + L".txt");
      if (i < kAt) {
        // In the repeated-name case p37.txt must hold the text of entry 40, not its own.
        const std::string expected = c.stop == Stop::kSameNameTwice && i == kAt - 3 ? "second" : data(i);
        EXPECT_EQ(ReadBytes(path), expected) << c.name << " " << i;
      } else if (i > kAt) {
        // Entries behind the stop exist exactly in the cases that finish; in the others, nothing a
        // helper thread took early may remain.
        EXPECT_EQ(Exists(path), c.done) << c.name << " " << i;
      }
    }
    if (c.stop == Stop::kReadOnlyInTheWay) {
      EXPECT_EQ(ReadBytes(at), "old");
      ::SetFileAttributesW(at.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
    }
    // The old file has 5000 bytes, so any rest of it behind the short new text would fail the
    // comparison.
    if (c.stop == Stop::kEarlierFile) {
      EXPECT_EQ(ReadBytes(at), data(kAt));
    }
    // The method and the time stand in the entry's record and can be judged before writing. The
    // bad CRC is left out, as it does not show until the data has been read.
    if (c.stop == Stop::kUnknownMethod || c.stop == Stop::kBadTime) {
      EXPECT_FALSE(Exists(at)) << c.name << ": refused before anything of it is written";
    }
    if (c.stop == Stop::kClimbsOut) {
      EXPECT_FALSE(Exists(dir / (L"p" + std::to_wstring(kAt) + L".txt")));
    }
  }
}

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

enum class Archive { kNone, kBytes };

struct ExtractCase {
  const char* name;
  Archive archive;
  std::string bytes;
  int result;
  std::vector<std::pair<std::wstring, std::string>> files;  // below the target folder
  std::vector<std::wstring> absent;  // below the temporary folder (the target's parent)
};

TestZipEntry Entry(std::string name, std::string data, uint16_t method = 8) {
  TestZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

TestZipEntry WithBadCrc(TestZipEntry e) {
  e.badCrc = true;
  return e;
}

std::vector<ExtractCase> Cases() {
  TestZipEntry encrypted = Entry("T2/locked.txt", "secret");
  encrypted.flags = 1;
  TestZipEntry longer = Entry("big.txt", std::string(70000, 'b'));
  longer.sizeDelta = -100;
  // Past the reader's buffers: read and written in more than one piece.
  constexpr size_t kLarge = ZipReader::kOutputBufferSize + ZipReader::kInputBufferSize + 1000;
  return {
      {"no archive file", Archive::kNone, "", 0, {}, {L"T"}},
      {"empty file", Archive::kBytes, "", 0, {}, {L"T"}},
      {"not a ZIP archive", Archive::kBytes, std::string(5000, 'n'), 0, {}, {L"T"}},
      {"no entries", Archive::kBytes, BuildTestZip({}), 1, {}, {L"T"}},
      {"third entry of a method this reader does not know", Archive::kBytes,
       BuildTestZip({Entry("a.txt", "A"), Entry("b.txt", "B", 0), Entry("c.txt", "C", 14), Entry("d.txt", "D")}), 0,
       {{L"a.txt", "A"}, {L"b.txt", "B"}}, {L"T\\c.txt", L"T\\d.txt"}},
      {"first entry of a method this reader does not know", Archive::kBytes,
       BuildTestZip({Entry("AP1/QX-Folder/a.txt", "A", 12), Entry("AP1/QX-Folder/b.txt", "B")}), 0, {},
       {L"T\\AP1\\QX-Folder\\a.txt", L"T\\AP1\\QX-Folder\\b.txt"}},
      {"CRC failure in the second entry", Archive::kBytes,
       BuildTestZip({Entry("a.txt", "A"), WithBadCrc(Entry("b.txt", "B")), Entry("c.txt", "C")}), 0,
       {{L"a.txt", "A"}}, {L"T\\c.txt"}},
      {"more data than recorded", Archive::kBytes, BuildTestZip({Entry("a.txt", "A"), longer, Entry("c.txt", "C")}), 0,
       {{L"a.txt", "A"}}, {L"T\\c.txt"}},
      {"encrypted entry", Archive::kBytes, BuildTestZip({Entry("a.txt", "A"), encrypted}), 0, {{L"a.txt", "A"}},
       {L"T\\T2\\locked.txt"}},
      {"dot-dot that climbs above the target", Archive::kBytes,
       BuildTestZip({Entry("x/../inside.txt", "I"), Entry("../evil.txt", "E"), Entry("after.txt", "F")}), 1,
       {{L"inside.txt", "I"}}, {L"evil.txt", L"T\\after.txt"}},
      {"deeper dot-dot", Archive::kBytes, BuildTestZip({Entry("a/b/../../../evil.txt", "E")}), 1, {}, {L"evil.txt"}},
      {"drive letters and leading separators", Archive::kBytes,
       BuildTestZip({Entry("C:/abs/c.txt", "c"), Entry("/lead/d.txt", "d"), Entry("\\\\server\\share\\e.txt", "e"),
                     Entry("C:\\f.txt", "f")}),
       1, {{L"abs\\c.txt", "c"}, {L"lead\\d.txt", "d"}, {L"server\\share\\e.txt", "e"}, {L"f.txt", "f"}}, {}},
      {"folders from file paths only", Archive::kBytes,
       BuildTestZip({Entry("AP1/QX-Folder/deep/er/f.txt", "f"), Entry("AP1/For Windows/w.txt", "w", 0)}), 1,
       {{L"AP1\\QX-Folder\\deep\\er\\f.txt", "f"}, {L"AP1\\For Windows\\w.txt", "w"}}, {}},
      {"large entries through more than one buffer", Archive::kBytes,
       BuildTestZip({Entry("r.bin", PseudoRandomBytes(kLarge, 9)), Entry("s.bin", PseudoRandomBytes(kLarge + 1, 8), 0)}),
       1, {{L"r.bin", PseudoRandomBytes(kLarge, 9)}, {L"s.bin", PseudoRandomBytes(kLarge + 1, 8)}}, {}},
  };
}

TEST(ExtractZipFileTest, ArchivesAndTheFoldersTheyLeave) {
  for (const ExtractCase& c : Cases()) {
    TempDir dir;
    const std::wstring archive = dir / L"AP1.zip";
    if (c.archive == Archive::kBytes) WriteBytes(archive, c.bytes);
    EXPECT_EQ(ExtractZipFile(archive, dir / L"T"), c.result) << c.name;
    for (const auto& [path, bytes] : c.files) {
      EXPECT_TRUE(ReadBytes(dir / (L"T\\" + path)) == bytes) << c.name;
    }
    for (const std::wstring& path : c.absent) EXPECT_FALSE(Exists(dir / path)) << c.name;
    // The archive is closed on every path.
    if (c.archive == Archive::kBytes) {
      EXPECT_TRUE(::DeleteFileW(archive.c_str())) << c.name;
    }
  }
}

TEST(ExtractZipFileTest, FilesOfAnEarlierRunAreReplaced) {
  TempDir dir;
  WriteBytes(dir / L"T\\AP1\\a.txt", std::string(100000, 'o'));
  WriteBytes(dir / L"AP1.zip", BuildTestZip({Entry("AP1/a.txt", "new")}));
  EXPECT_EQ(ExtractZipFile(dir / L"AP1.zip", dir / L"T"), 1);
  EXPECT_EQ(ReadBytes(dir / L"T\\AP1\\a.txt"), "new");
}

TEST(ExtractZipFileTest, ReadOnlyFileInTheWayFailsTheExtraction) {
  TempDir dir;
  const std::wstring blocked = dir / L"T\\b.txt";
  WriteBytes(blocked, "old");
  ASSERT_TRUE(::SetFileAttributesW(blocked.c_str(), FILE_ATTRIBUTE_READONLY));
  WriteBytes(dir / L"AP1.zip", BuildTestZip({Entry("a.txt", "A"), Entry("b.txt", "B"), Entry("c.txt", "C")}));
  EXPECT_EQ(ExtractZipFile(dir / L"AP1.zip", dir / L"T"), 0);
  EXPECT_EQ(ReadBytes(dir / L"T\\a.txt"), "A");
  EXPECT_EQ(ReadBytes(blocked), "old");
  EXPECT_FALSE(Exists(dir / L"T\\c.txt"));
}

TEST(ExtractZipFileTest, FolderEntriesTimesAndAttributesAreKept) {
  TempDir dir;
  TestZipEntry folder = Entry("AP1/empty/", "", 0);
  folder.externalAttributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN;
  TestZipEntry file = Entry("AP1/ro.txt", "read only");
  file.externalAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  file.dosDate = (44 << 9) | (3 << 5) | 15;  // 2024-03-15
  file.dosTime = (10 << 11) | (20 << 5) | 15;  // 10:20:30
  TestZipEntry unixFile = Entry("AP1/unix.txt", "u");
  unixFile.madeBy = (3 << 8) | 20;
  unixFile.externalAttributes = 0100444u << 16;  // r--r--r--
  WriteBytes(dir / L"AP1.zip", BuildTestZip({folder, file, unixFile}));
  EXPECT_EQ(ExtractZipFile(dir / L"AP1.zip", dir / L"T"), 1);

  EXPECT_TRUE(IsFolder(dir / L"T\\AP1\\empty"));
  EXPECT_TRUE(::GetFileAttributesW((dir / L"T\\AP1\\empty").c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(::GetFileAttributesW((dir / L"T\\AP1\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(::GetFileAttributesW((dir / L"T\\AP1\\unix.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(::GetFileAttributesExW((dir / L"T\\AP1\\ro.txt").c_str(), GetFileExInfoStandard, &data));
  FILETIME local{};
  SYSTEMTIME time{};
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
  constexpr int kCount = 70;
  constexpr int kAt = 40;
  auto name = [](int i) { return "p" + std::to_string(i) + ".txt"; };
  auto data = [](int i) { return "data of entry " + std::to_string(i); };
  enum class Stop { kBadCrc, kUnknownMethod, kReadOnlyInTheWay, kSameNameTwice, kEarlierFile };
  struct Case {
    const char* name;
    Stop stop;
    int result;
  };
  const Case cases[] = {
      {"bad CRC", Stop::kBadCrc, 0},
      {"unknown method", Stop::kUnknownMethod, 0},
      {"read-only file in the way", Stop::kReadOnlyInTheWay, 0},
      {"an earlier name again", Stop::kSameNameTwice, 1},
      {"a file of an earlier run", Stop::kEarlierFile, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<TestZipEntry> entries;
    for (int i = 0; i < kCount; ++i) entries.push_back(Entry(name(i), data(i)));
    const std::wstring at = dir / (L"T\\p" + std::to_wstring(kAt) + L".txt");
    switch (c.stop) {
      case Stop::kBadCrc: entries[kAt] = WithBadCrc(entries[kAt]); break;
      case Stop::kUnknownMethod: entries[kAt].method = 14; break;
      case Stop::kReadOnlyInTheWay:
        WriteBytes(at, "old");
        ASSERT_TRUE(::SetFileAttributesW(at.c_str(), FILE_ATTRIBUTE_READONLY));
        break;
      case Stop::kSameNameTwice: entries[kAt] = Entry(name(kAt - 3), "second"); break;
      case Stop::kEarlierFile: WriteBytes(at, std::string(5000, 'o')); break;
    }
    WriteBytes(dir / L"AP1.zip", BuildTestZip(entries));
    EXPECT_EQ(ExtractZipFile(dir / L"AP1.zip", dir / L"T"), c.result) << c.name;
    for (int i = 0; i < kCount; ++i) {
      const std::wstring path = dir / (L"T\\p" + std::to_wstring(i) + L".txt");
      if (i < kAt) {
        const std::string expected = c.stop == Stop::kSameNameTwice && i == kAt - 3 ? "second" : data(i);
        EXPECT_EQ(ReadBytes(path), expected) << c.name << " " << i;
      } else if (i > kAt) {
        EXPECT_EQ(Exists(path), c.result == 1) << c.name << " " << i;
      }
    }
    if (c.stop == Stop::kReadOnlyInTheWay) {
      EXPECT_EQ(ReadBytes(at), "old");
      ::SetFileAttributesW(at.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
    }
    if (c.stop == Stop::kEarlierFile) {
      EXPECT_EQ(ReadBytes(at), data(kAt));
    }
    if (c.stop == Stop::kUnknownMethod) {
      EXPECT_FALSE(Exists(at));
    }
  }
}

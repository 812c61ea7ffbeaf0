// Reading an archive file at given offsets: near its start, past 4 GiB (a
// sparse file, so that the test needs no disk for it) and past its end.

#include "container/file_stream.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/unique_handle.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint64_t kFar = (5ull << 30) + 3;  // past 4 GiB, the high half of the offset in use
constexpr uint64_t kSize = 6ull << 30;

bool WriteAt(HANDLE file, uint64_t offset, const std::string& bytes) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  DWORD written = 0;
  return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
         ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

TEST(FileSourceTest, ReadsAtTheOffsetAskedForAndNothingPastTheEnd) {
  TempDir dir;
  const std::wstring path = dir / L"sparse.bin";
  {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD unused = 0;
    // Sparse on NTFS too; where the call is not known the file system may
    // make the file sparse itself (as Linux file systems do under Wine).
    ::DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    ASSERT_TRUE(WriteAt(file.get(), 0, "head of the file"));
    ASSERT_TRUE(WriteAt(file.get(), kFar, "far bytes"));
    ASSERT_TRUE(WriteAt(file.get(), kSize - 4, "tail"));
  }
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  FileSource source(file.get());
  ASSERT_EQ(source.Size(), kSize);
  const struct {
    const char* what;
    uint64_t offset;
    std::string expected;
  } reads[] = {
      {"the start", 0, "head"},
      {"inside the first bytes", 5, "of the"},
      {"past 4 GiB", kFar, "far bytes"},
      {"again near the start, after the far read", 1, "ead"},
      {"the last bytes", kSize - 4, "tail"},
      {"nothing, at the end", kSize, ""},
  };
  for (const auto& r : reads) {
    std::string got(r.expected.size(), '\0');
    EXPECT_TRUE(source.ReadAt(r.offset, &got[0], got.size())) << r.what;
    EXPECT_EQ(got, r.expected) << r.what;
  }
  char c = 0;
  EXPECT_FALSE(source.ReadAt(kSize - 1, &c, 2)) << "a read across the end";
  EXPECT_FALSE(source.ReadAt(kSize + 1, &c, 0)) << "a read past the end";
}

}  // namespace

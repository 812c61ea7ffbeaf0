// Any bytes as a ZIP archive: the reader opens, walks and inflates without
// reading outside the buffer, and never passes on more bytes than an entry
// records. The unpacking's rule (the record's part) holds for every entry:
// one it takes lands below the target folder, by a path of plain parts; it
// skips only a folder entry that names the folder itself; one it refuses
// has a cause, and the record's line naming it stays one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "container/byte_stream.h"
#include "container/entry_take.h"
#include "container/zip_entry_path.h"
#include "container/zip_reader.h"

namespace {

class CountingSink : public ByteSink {
 public:
  bool Write(const void*, size_t n) override {
    if (n > ZipReader::kOutputBufferSize) std::abort();
    total += n;
    return true;
  }
  uint64_t total = 0;
};

// Every part of a taken entry's path is one Windows keeps as it is: not
// empty, not "." or "..", not dots and blanks only.
bool PlainParts(const std::wstring& relative) {
  size_t start = 0;
  for (;;) {
    const size_t end = relative.find(L'\\', start);
    const std::wstring part = relative.substr(start, end == std::wstring::npos ? end : end - start);
    if (part.empty() || part.find_first_not_of(L". ") == std::wstring::npos) return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

void CheckRule(const ZipEntry& entry) {
  std::wstring relative;
  const EntryTake take = HowTheUnpackingTakes(entry, &relative);
  std::wstring mapped;
  const bool placed = MapEntryPath(DecodeEntryName(entry.name, entry.HasUtf8Name()), &mapped);
  const bool pathRefused = take == EntryTake::kRefuseClimbsOut || take == EntryTake::kRefuseDotsAndBlanks;
  if (placed == pathRefused) std::abort();
  if (placed && mapped != relative) std::abort();
  if (take == EntryTake::kRefuseOutsideFolder || take == EntryTake::kRefuseTime) std::abort();  // Windows' part
  if (IsTaken(take)) {
    if (!PlainParts(relative)) std::abort();
    if ((take == EntryTake::kTakeFolder) != entry.IsFolder()) std::abort();
  } else if (take == EntryTake::kSkipTargetFolder) {
    if (!entry.IsFolder() || !relative.empty()) std::abort();
  } else {
    if (!IsRefused(take) || RefusalCause(take, entry).empty()) std::abort();
    for (const wchar_t c : RefusedEntryText(take, entry)) {
      if (c < 32) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  ZipReader reader(source);
  if (!reader.Open()) return 0;
  ZipEntry entry;
  for (unsigned i = 0; i < reader.EntryCount() && reader.NextEntry(&entry); ++i) {
    CheckRule(entry);
    CountingSink sink;
    const ZipDataResult result = reader.ReadEntryData(entry, sink);
    if (sink.total > entry.size) std::abort();
    if (result == ZipDataResult::kOk && sink.total != entry.size) std::abort();
    CountingSink raw;  // as a delta entry's bytes are read
    const ZipDataResult rawResult = reader.ReadRawData(entry, raw);
    if (raw.total > entry.compressedSize) std::abort();
    if (rawResult == ZipDataResult::kOk && raw.total != entry.compressedSize) std::abort();
  }
  return 0;
}

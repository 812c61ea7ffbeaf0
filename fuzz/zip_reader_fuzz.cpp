// Any bytes as a ZIP archive: the reader opens, walks and inflates without
// reading outside the buffer, and never passes on more bytes than an entry
// records; entry paths never climb above the target.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "container/byte_stream.h"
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  ZipReader reader(source);
  if (!reader.Open()) return 0;
  ZipEntry entry;
  for (unsigned i = 0; i < reader.EntryCount() && reader.NextEntry(&entry); ++i) {
    std::wstring relative;
    if (MapEntryPath(DecodeEntryName(entry.name, entry.HasUtf8Name()), &relative)) {
      if (relative == L".." || relative.rfind(L"..\\", 0) == 0) std::abort();
    }
    CountingSink sink;
    const ZipDataResult result = reader.ReadEntryData(entry, sink);
    if (sink.total > entry.size) std::abort();
    if (result == ZipDataResult::kOk && sink.total != entry.size) std::abort();
  }
  return 0;
}

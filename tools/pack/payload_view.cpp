#include "tools/pack/payload_view.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "container/decoded_methods.h"
#include "container/entry_rule.h"
#include "container/zip_entry_path.h"
#include "container/zip_reader.h"
#include "tools/pack/methods.h"
#include "tools/pack/patch_file.h"

namespace {

// Keeps the first bytes of an entry's data, then stops the reading.
class HeadSink : public ByteSink {
 public:
  bool Write(const void* data, size_t n) override {
    const size_t take = std::min(n, kDeltaHeaderSize - head.size());
    head.append(static_cast<const char*>(data), take);
    return head.size() < kDeltaHeaderSize;
  }
  std::string head;
};

bool ReadDeltaHeader(ZipReader& reader, const ZipEntry& entry, DeltaHeader* header) {
  HeadSink sink;
  reader.ReadRawData(entry, sink);
  return sink.head.size() == kDeltaHeaderSize &&
         ParseDeltaHeader(reinterpret_cast<const unsigned char*>(sink.head.data()), header);
}

// The headers of a delta set's members: the run's own applier reads the set
// through against no base, accepting none, and sees each header.
class HeaderList : public DeltaApplier::BaseCheck {
 public:
  bool Accept(const DeltaHeader& header) override {
    headers.push_back(header);
    return false;
  }
  std::vector<DeltaHeader> headers;
};

class DiscardSink : public ByteSink {
 public:
  bool Write(const void*, size_t) override { return true; }
};

// False when the set's data is not a whole delta set.
bool ReadDeltaSet(ZipReader& reader, const ZipEntry& entry, std::vector<DeltaHeader>* headers) {
  HeaderList list;
  DiscardSink nothing;
  DeltaApplier applier(nullptr, 0, list, nothing, true);
  DeltaFeed feed(applier);
  if (reader.ReadRawData(entry, feed) != ZipDataResult::kOk) return false;
  *headers = list.headers;
  return applier.Finish() == DeltaStatus::kBaseRefused && !headers->empty();
}

// Why the unpacking refuses an entry, by its own rule; empty when it does
// not. An unknown method's cause adds the methods it takes.
std::wstring WhyRefused(EntryTake take, const ZipEntry& e) {
  std::wstring cause = RefusalCause(take, e);
  if (take == EntryTake::kRefuseMethod) {
    std::wstring known;
    for (const uint16_t m : kDecodedMethods) known += (known.empty() ? L"" : L", ") + MethodName(m);
    cause += L" (" + known + L")";
  }
  return cause;
}

}  // namespace

PayloadView ReadPayloadView(const std::wstring& program) {
  PayloadView view;
  PatchFile file(program);
  view.where = file.where();
  switch (file.state()) {
    case PatchFile::State::kNotOpened:
      view.openError = file.openError();
      view.problem = L"the file cannot be opened";
      return view;
    case PatchFile::State::kNoArchiveNamed:
      view.opened = true;
      view.problem = L"the trailer names no archive inside the file";
      return view;
    case PatchFile::State::kArchiveUnreadable:
      view.opened = true;
      view.problem = L"no readable ZIP archive at the offset the trailer names";
      return view;
    case PatchFile::State::kArchiveOpen:
      break;
  }
  view.opened = true;
  ZipReader& reader = *file.archive();
  view.readable = true;
  view.entryCount = reader.EntryCount();
  // Entry by entry in archive order, by the unpacking's own rule.
  const EntryRule rule(kUsualUnpackFolder);
  for (uint64_t i = 0; i < view.entryCount; ++i) {
    ZipEntry e;
    if (!reader.NextEntry(&e)) {
      view.stopReason = L"the archive's directory cannot be read from here on";
      view.unpackingFails = true;
      view.leftPacked = view.entryCount - i;
      break;
    }
    const std::wstring stored = DecodeEntryName(e.name, e.HasUtf8Name());
    PayloadEntry entry;
    entry.folder = e.IsFolder();
    entry.size = e.size;
    entry.method = e.method;
    // Judged where a usual installation unpacks it, by the run's own rule.
    const EntryPlace place = rule.Judge(e);
    const EntryTake take = place.take;
    entry.landing = place.relative;
    std::wstring reason = WhyRefused(take, e);
    bool fails = IsRefused(take);
    if (take == EntryTake::kSkipTargetFolder) continue;
    if (take == EntryTake::kTakeDelta) {
      entry.storedSize = e.compressedSize;
      const bool read = e.method == kMethodDeltaSet ? ReadDeltaSet(reader, e, &entry.setHeaders)
                                                    : ReadDeltaHeader(reader, e, &entry.deltaHeader);
      if (!read) {
        reason = L"a delta entry whose data is not a delta";
        fails = true;
      } else if (!entry.setHeaders.empty()) {
        entry.deltaHeader = entry.setHeaders.front();
      }
    }
    if (!reason.empty()) {
      view.stopEntry = stored;
      view.stopReason = reason;
      view.unpackingFails = fails;
      view.leftPacked = view.entryCount - i;
      break;
    }
    view.entries.push_back(std::move(entry));
  }
  return view;
}

#include "system/archive_install.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "container/entry_stamp.h"
#include "container/entry_take.h"
#include "container/file_stream.h"
#include "container/held_archive.h"
#include "system/install_walker.h"

namespace {

// A held file's bytes, read from the archive that stays open.
class EntryBytes : public FileBytes {
 public:
  EntryBytes(ZipReader& reader, const ZipEntry& entry) : reader_(reader), entry_(entry) {}

  uint32_t Open() override { return 0; }

  uint32_t WriteTo(HANDLE out) override {
    FileSink sink(out);
    const ZipDataResult read = reader_.ReadEntryData(entry_, sink);
    if (read == ZipDataResult::kOk) return 0;
    if (read == ZipDataResult::kSinkFailed) return sink.error() != 0 ? sink.error() : ERROR_WRITE_FAULT;
    damaged_ = true;  // read here for the first time: the check is this read's
    return ERROR_READ_FAULT;
  }

  bool Damaged() const { return damaged_; }

 private:
  ZipReader& reader_;
  const ZipEntry& entry_;
  bool damaged_ = false;
};

// What the unpacking would have given the file in the work folder, for the
// copy to take over from it.
SourceStamp StampOf(const ZipEntry& entry) {
  SourceStamp stamp;
  stamp.attributes = EntryFileAttributes(entry);
  FILETIME lastWrite{};
  if (EntryLastWrite(entry, &lastWrite)) stamp.lastWrite = lastWrite;
  return stamp;
}

}  // namespace

PhaseResult InstallHeldFolder(HeldArchive& archive, const std::wstring& from, const std::wstring& to,
                              StagedCopy& staging) {
  const int index = archive.HeldFolderNamed(from);
  if (index < 0) return PhaseResult::Done();
  InstallWalker walker(from, to, staging);
  if (const uint32_t error = walker.MakeFolder(L"")) return walker.Result(error);
  ZipReader& reader = archive.Reader();
  std::wstring damaged;
  const uint32_t error = archive.ForEachEntry(index, [&](const std::wstring& below, const ZipEntry& entry) -> uint32_t {
    if (entry.IsFolder()) return walker.MakeFolder(below);
    if (InstallWalker::WritesOnHelper(entry.size)) {
      // Read whole here, and checked, while helpers write the ones before.
      auto bytes = std::make_shared<std::vector<unsigned char>>();
      bytes->reserve(static_cast<size_t>(entry.size));
      MemorySink sink(*bytes);
      if (reader.ReadEntryData(entry, sink) != ZipDataResult::kOk) {
        if (const uint32_t earlier = walker.Settle()) return earlier;
        damaged = EntryProblemText(entry, kDamagedData);
        return ERROR_READ_FAULT;
      }
      return walker.PutFileFromMemory(below, std::move(bytes), StampOf(entry));
    }
    EntryBytes bytes(reader, entry);
    const uint32_t put = walker.PutFile(below, bytes, StampOf(entry), entry.size);
    if (bytes.Damaged()) damaged = EntryProblemText(entry, kDamagedData);
    return put;
  });
  // Said as the unpacking says it: the entry and what is wrong with it.
  if (!damaged.empty()) return PhaseResult::FailedBecause(damaged);
  return walker.Result(error != 0 ? error : walker.Settle());
}

#include "system/archive_install.h"

#include <windows.h>

#include "container/entry_stamp.h"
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
    // The data was checked when the archive was unpacked, and the archive
    // has been shut to writers since: only reading it again can fail.
    return read == ZipDataResult::kSinkFailed ? sink.error() : ERROR_READ_FAULT;
  }

 private:
  ZipReader& reader_;
  const ZipEntry& entry_;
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

PhaseResult InstallHeldFolder(HeldArchive& archive, const std::wstring& from, const std::wstring& to) {
  const int index = archive.HeldFolderNamed(from);
  if (index < 0) return PhaseResult::Done();
  InstallWalker walker(from, to);
  if (const uint32_t error = walker.MakeFolder(L"")) return walker.Result(error);
  ZipReader& reader = archive.Reader();
  return walker.Result(archive.ForEachEntry(index, [&](const std::wstring& below, const ZipEntry& entry) -> uint32_t {
    if (entry.IsFolder()) return walker.MakeFolder(below);
    EntryBytes bytes(reader, entry);
    return walker.PutFile(below, bytes, StampOf(entry));
  }));
}

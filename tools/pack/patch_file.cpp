/*
 * Opens a program file and builds a chain on it: the file handle, a source over it, a slice of
 * that source holding the archive, and the ZIP reader on the slice. The constructor stops at the
 * first step that fails, and state_ tells which.
 */
#include "tools/pack/patch_file.h"

PatchFile::PatchFile(const std::wstring& program) {
  file_.reset(::CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    openError_ = ::GetLastError();
    return;
  }
  source_ = std::make_unique<FileSource>(file_.get());
  where_ = LocatePayload(*source_);
  if (!where_.NamesArchive()) {
    state_ = State::kNoArchiveNamed;
    return;
  }
  slice_ = std::make_unique<SliceSource>(*source_, uint64_t(where_.offset), where_.ArchiveSize());
  reader_ = std::make_unique<ZipReader>(*slice_);
  if (!reader_->Open()) {
    reader_.reset();
    state_ = State::kArchiveUnreadable;
    return;
  }
  state_ = State::kArchiveOpen;
}

void PatchFile::Close() {
  // Released in the reverse order of building, so that no link outlives the one it reads through.
  reader_.reset();
  slice_.reset();
  source_.reset();
  file_.reset();
}

#include "system/install_walker.h"

#include <new>
#include <utility>

#include "common/remove_file.h"
#include "common/text.h"
#include "system/disk_file_bytes.h"
#include "system/memory_file_bytes.h"
#include "system/install_target.h"

namespace {

uint32_t WriteSmallFile(const std::wstring& source, const std::wstring& staged, const SourceStamp& stamp,
                        uint64_t size) {
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size + 1]);
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  DiskFileBytes bytes(source, buffer.get(), static_cast<size_t>(size + 1));
  return WriteStagedFile(bytes, staged, stamp);
}

}  // namespace

InstallWalker::InstallWalker(std::wstring from, std::wstring to, StagedCopy& staging)
    : from_(std::move(from)), to_(std::move(to)), staging_(staging) {}

uint32_t InstallWalker::MakeFolder(const std::wstring& below) {
  if (!rootMade_) {
    if (const uint32_t error = MakeOneFolder(to_)) return error;
    rootMade_ = true;
  }
  // Files come folder by folder, so most need nothing made.
  if (below.empty() || below == lastFolder_) return 0;
  for (size_t end = below.find(L'\\');; end = below.find(L'\\', end + 1)) {
    const std::wstring level = below.substr(0, end);
    if (!Made(level)) {
      if (const uint32_t error = MakeOneFolder(JoinPath(to_, level))) return error;
    }
    if (end == std::wstring::npos) break;
  }
  lastFolder_ = below;
  return 0;
}

// One level, whose parent must exist; one that is there already counts.
uint32_t InstallWalker::MakeOneFolder(const std::wstring& folder) { return Failed(staging_.MakeFolder(folder), folder); }

// The level is the last folder made or one above it.
bool InstallWalker::Made(const std::wstring& level) const {
  return lastFolder_.size() >= level.size() && lastFolder_.compare(0, level.size(), level) == 0 &&
         (lastFolder_.size() == level.size() || lastFolder_[level.size()] == L'\\');
}

uint32_t InstallWalker::PutFileFromDisk(const std::wstring& below, const SourceStamp& stamp, uint64_t size) {
  if (const uint32_t error = MakeFolder(BeforeLastBackslash(below))) return error;
  const std::wstring source = JoinPath(from_, below);
  const std::wstring target = JoinPath(to_, below);
  SourceStamp stagedStamp;
  std::wstring staged;
  if (WritesOnHelper(size)) {
    if (const uint32_t error = Stage(target, stamp, size, &stagedStamp, &staged)) return AfterQueued(error);
    return QueueWrite(source, target, [source, staged, stagedStamp, size] {
      return WriteSmallFile(source, staged, stagedStamp, size);
    }, staged);
  }
  if (const uint32_t error = jobs_.Drain()) return error;
  TraceInstall(source, target);
  if (const uint32_t error = Stage(target, stamp, size, &stagedStamp, &staged)) return error;
  return Failed(WriteFromDisk(source, staged, stagedStamp), target);
}

uint32_t InstallWalker::PutFileFromMemory(const std::wstring& below,
                                          std::shared_ptr<const std::vector<unsigned char>> bytes,
                                          const SourceStamp& stamp) {
  if (const uint32_t error = MakeFolder(BeforeLastBackslash(below))) return error;
  const std::wstring source = JoinPath(from_, below);
  const std::wstring target = JoinPath(to_, below);
  SourceStamp stagedStamp;
  std::wstring staged;
  if (const uint32_t error = Stage(target, stamp, bytes->size(), &stagedStamp, &staged)) return AfterQueued(error);
  return QueueWrite(source, target, [bytes, staged, stagedStamp] {
    MemoryFileBytes memory(bytes);
    return WriteStagedFile(memory, staged, stagedStamp);
  }, staged);
}

// Noted in its turn, written meanwhile, traced and judged in its turn.
uint32_t InstallWalker::QueueWrite(const std::wstring& source, const std::wstring& target,
                                   std::function<uint32_t()> write, const std::wstring& staged) {
  OrderedJobs::Job job;
  job.run = std::move(write);
  job.undo = [staged] { RemoveMadeFile(staged); };
  job.retire = [this, source, target](uint32_t result) -> uint32_t {
    TraceInstall(source, target);
    return Failed(result, target);
  };
  return jobs_.Submit(std::move(job));
}

// A failure of this file's own, after the files queued before it: theirs
// comes first.
uint32_t InstallWalker::AfterQueued(uint32_t error) {
  const uint32_t earlier = jobs_.Drain();
  return earlier != 0 ? earlier : error;
}

uint32_t InstallWalker::PutFile(const std::wstring& below, FileBytes& bytes, const SourceStamp& stamp,
                                uint64_t size) {
  if (const uint32_t error = MakeFolder(BeforeLastBackslash(below))) return error;
  if (const uint32_t error = jobs_.Drain()) return error;
  const std::wstring target = JoinPath(to_, below);
  TraceInstall(JoinPath(from_, below), target);
  SourceStamp stagedStamp;
  std::wstring staged;
  if (const uint32_t error = Stage(target, stamp, size, &stagedStamp, &staged)) return error;
  return Failed(WriteStagedFile(bytes, staged, stagedStamp), target);
}

// Notes the target in the staging and gives the staged file's path and
// stamp: a replacement keeps the attributes and access rules of the file it
// replaces, as an overwritten file would, and takes the source's time. A
// large file that its volume has no room for fails before a byte of it is
// written.
uint32_t InstallWalker::Stage(const std::wstring& target, const SourceStamp& stamp, uint64_t size,
                              SourceStamp* staged, std::wstring* path) {
  if (size > kHelperWriteLimit) {
    if (const uint32_t error = staging_.CheckRoom(target, size)) return Failed(error, target);
  }
  const DWORD before = ::GetFileAttributesW(target.c_str());
  *staged = stamp;
  if (before != INVALID_FILE_ATTRIBUTES) {
    staged->attributes = before;
    staged->rulesOf = target;
  }
  return Failed(staging_.Add(target, before, path), target);
}

uint32_t InstallWalker::Settle() { return jobs_.Drain(); }

uint32_t InstallWalker::FailedToRead(uint32_t error, const std::wstring& source) {
  if (const uint32_t earlier = jobs_.Drain()) return earlier;
  failed_ = source;
  return error != 0 ? error : ERROR_READ_FAULT;
}

// Writes a large file on disk in this thread, through the walker's buffer.
uint32_t InstallWalker::WriteFromDisk(const std::wstring& source, const std::wstring& staged,
                                      const SourceStamp& stamp) {
  if (!buffer_) buffer_.reset(new (std::nothrow) unsigned char[kCopyBufferSize]);
  if (!buffer_) return ERROR_NOT_ENOUGH_MEMORY;
  DiskFileBytes bytes(source, buffer_.get(), kCopyBufferSize);
  return WriteStagedFile(bytes, staged, stamp);
}

// Notes the target of a write that failed, for the result; passes the
// result on.
uint32_t InstallWalker::Failed(uint32_t result, const std::wstring& target) {
  if (result != 0) failed_ = target;
  return result;
}

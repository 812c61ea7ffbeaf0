#include "system/install_walker.h"

#include <new>
#include <utility>

#include "common/remove_file.h"
#include "common/text.h"
#include "system/disk_file_bytes.h"
#include "system/install_target.h"

namespace {

// A file on disk no bigger than this is written on a helper thread (see
// OrderedJobs): every file goes to a staged name of its own, so none waits
// for another.
constexpr uint64_t kHelperWriteLimit = 64 * 1024;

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
  if (size <= kHelperWriteLimit) {
    // Noted in its turn, written meanwhile, traced and judged in its turn.
    if (const uint32_t error = Stage(target, stamp, size, &stagedStamp, &staged)) {
      const uint32_t earlier = jobs_.Drain();  // a failure queued before it comes first
      return earlier != 0 ? earlier : error;
    }
    OrderedJobs::Job job;
    job.run = [source, staged, stagedStamp, size] { return WriteSmallFile(source, staged, stagedStamp, size); };
    job.undo = [staged] { RemoveMadeFile(staged); };
    job.retire = [this, source, target](uint32_t result) -> uint32_t {
      TraceInstall(source, target);
      return Failed(result, target);
    };
    return jobs_.Submit(std::move(job));
  }
  if (const uint32_t error = jobs_.Drain()) return error;
  TraceInstall(source, target);
  if (const uint32_t error = Stage(target, stamp, size, &stagedStamp, &staged)) return error;
  return Failed(WriteFromDisk(source, staged, stagedStamp), target);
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
// replaces, as an overwritten file would, and takes the source's time. A large file that
// its volume has no room for fails before a byte of it is written.
uint32_t InstallWalker::Stage(const std::wstring& target, const SourceStamp& stamp, uint64_t size,
                              SourceStamp* staged, std::wstring* path) {
  if (size > kHelperWriteLimit) {
    if (const uint32_t error = staging_.CheckRoom(target, size)) return Failed(error, target);
  }
  const DWORD before = ::GetFileAttributesW(target.c_str());
  *staged = stamp;
  if (before != INVALID_FILE_ATTRIBUTES) {
    staged->attributes = before;
    staged->ownRules = OwnAccessRules::Of(target);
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

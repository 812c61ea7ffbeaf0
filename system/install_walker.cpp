#include "system/install_walker.h"

#include <cwchar>
#include <new>
#include <utility>

#include "common/remove_file.h"
#include "common/text.h"
#include "system/disk_file_bytes.h"
#include "system/install_target.h"

namespace {

// A file on disk no bigger than this whose target does not exist yet is
// written on a helper thread (see OrderedJobs); a failure there undoes the
// files queued behind it, which were all new.
constexpr uint64_t kHelperWriteLimit = 64 * 1024;

uint32_t WriteNewSmallFile(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                           uint64_t size) {
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size + 1]);
  if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
  DiskFileBytes bytes(source, buffer.get(), static_cast<size_t>(size + 1));
  return WriteNewTarget(bytes, target, stamp);
}

}  // namespace

InstallWalker::InstallWalker(std::wstring from, std::wstring to) : from_(std::move(from)), to_(std::move(to)) {}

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
uint32_t InstallWalker::MakeOneFolder(const std::wstring& folder) {
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return 0;
  const DWORD error = ::GetLastError();
  return error == ERROR_ALREADY_EXISTS ? 0 : Failed(error, folder);
}

// The level is the last folder made or one above it.
bool InstallWalker::Made(const std::wstring& level) const {
  return lastFolder_.size() >= level.size() && lastFolder_.compare(0, level.size(), level) == 0 &&
         (lastFolder_.size() == level.size() || lastFolder_[level.size()] == L'\\');
}

uint32_t InstallWalker::PutFileFromDisk(const std::wstring& below, const SourceStamp& stamp, uint64_t size) {
  if (const uint32_t error = MakeFolder(BeforeLastBackslash(below))) return error;
  const std::wstring source = JoinPath(from_, below);
  const std::wstring target = JoinPath(to_, below);
  const DWORD before = ::GetFileAttributesW(target.c_str());
  const bool isNew = before == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND;
  // A name with "~" may be another file's short name, which a queued write
  // can make: such a name goes in its turn and is looked at after them.
  const bool mayBeShortName = std::wcschr(LastComponent(below).c_str(), L'~') != nullptr;
  if (isNew && size <= kHelperWriteLimit && !mayBeShortName) {
    OrderedJobs::Job job;
    job.run = [source, target, stamp, size] { return WriteNewSmallFile(source, target, stamp, size); };
    job.undo = [target] { RemoveMadeFile(target); };
    job.retire = [this, source, target, stamp](uint32_t result) -> uint32_t {
      TraceInstall(source, target);
      // Made by someone else meanwhile: written over here, as any target.
      if (result == ERROR_FILE_EXISTS) result = CopyOver(source, target, stamp, ::GetFileAttributesW(target.c_str()));
      return Failed(result, target);
    };
    return jobs_.Submit(std::move(job));
  }
  if (const uint32_t error = jobs_.Drain()) return error;
  TraceInstall(source, target);
  return Failed(CopyOver(source, target, stamp, mayBeShortName ? ::GetFileAttributesW(target.c_str()) : before),
                target);
}

uint32_t InstallWalker::PutFile(const std::wstring& below, FileBytes& bytes, const SourceStamp& stamp) {
  if (const uint32_t error = MakeFolder(BeforeLastBackslash(below))) return error;
  if (const uint32_t error = jobs_.Drain()) return error;
  const std::wstring target = JoinPath(to_, below);
  TraceInstall(JoinPath(from_, below), target);
  return Failed(WriteTarget(bytes, target, stamp), target);
}

uint32_t InstallWalker::Settle() { return jobs_.Drain(); }

uint32_t InstallWalker::FailedToRead(uint32_t error, const std::wstring& source) {
  if (const uint32_t earlier = jobs_.Drain()) return earlier;
  failed_ = source;
  return error != 0 ? error : ERROR_READ_FAULT;
}

// Writes a file on disk in this thread onto a target that may exist
// (`before`: its attributes, or INVALID_FILE_ATTRIBUTES).
uint32_t InstallWalker::CopyOver(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp,
                                 DWORD before) {
  if (!buffer_) buffer_.reset(new (std::nothrow) unsigned char[kCopyBufferSize]);
  if (!buffer_) return ERROR_NOT_ENOUGH_MEMORY;
  DiskFileBytes bytes(source, buffer_.get(), kCopyBufferSize);
  return WriteOverTarget(bytes, target, stamp, before);
}

// Notes the target of a write that failed, for the result; passes the
// result on.
uint32_t InstallWalker::Failed(uint32_t result, const std::wstring& target) {
  if (result != 0) failed_ = target;
  return result;
}

#pragma once
// Stages a source's folders and files for their places below a target
// folder (StagedCopy), in the order the source gives them, up to the first
// failure. The source is either a folder on disk being enumerated
// (CopyFolderTree) or the files of a held folder read from the archive
// (InstallHeldFolder); what each file is staged with is decided here for
// both: folders made level by level, a new file with the source's
// attributes, a replacement with the attributes of the file it replaces,
// the source's time set after the data, and the trace line of each file.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ordered_jobs.h"
#include "common/phase_result.h"
#include "system/staged_copy.h"
#include "system/target_write.h"

class InstallWalker {
  static constexpr uint64_t kHelperWriteLimit = 64 * 1024;

 public:
  // `from`: the source folder, as the trace names it (and, for files on
  // disk, where they are read); `to`: where its files go. Paths `below`
  // are below both, with backslashes; empty names the folders themselves.
  // The files and folders are staged in `staging`.
  InstallWalker(std::wstring from, std::wstring to, StagedCopy& staging);
  InstallWalker(const InstallWalker&) = delete;
  InstallWalker& operator=(const InstallWalker&) = delete;

  // Makes the target folder first (its parent must exist), then each level
  // of `below` not made yet. A folder that is there already counts as made.
  // 0, or the error of the level that could not be made.
  uint32_t MakeFolder(const std::wstring& below);

  // A file on disk of `size` bytes, read at `from`\`below`. One no bigger
  // than a small limit is written on a helper thread and retired in its
  // turn (by a later call, Settle or MakeFolder); the others are written
  // here after those before them. 0, or the failure of this file or of one
  // queued before it.
  uint32_t PutFileFromDisk(const std::wstring& below, const SourceStamp& stamp, uint64_t size);

  // Whether a file of `size` bytes is written on a helper thread: every
  // file goes to a staged name of its own, so none waits for another, and
  // only small ones are worth holding in memory meanwhile (see OrderedJobs).
  static bool WritesOnHelper(uint64_t size) { return size <= kHelperWriteLimit; }

  // A small file (WritesOnHelper) whose bytes are in memory: written on a
  // helper thread and retired in its turn, as PutFileFromDisk's are.
  uint32_t PutFileFromMemory(const std::wstring& below, std::shared_ptr<const std::vector<unsigned char>> bytes,
                             const SourceStamp& stamp);

  // A file of `size` bytes whose bytes only this thread may read, written
  // here in its turn.
  uint32_t PutFile(const std::wstring& below, FileBytes& bytes, const SourceStamp& stamp, uint64_t size);

  // Waits for the files still being written. 0, or the first failure.
  uint32_t Settle();

  // A source folder that could not be read, as the walk's failure: the
  // files queued before it settle first (their failure comes first).
  // Returns the failure to pass on.
  uint32_t FailedToRead(uint32_t error, const std::wstring& source);

  // The walk's result for `error`: done, or the error with the file or
  // folder that could not be written.
  PhaseResult Result(uint32_t error) const { return PhaseResult::FromError(error, failed_); }

 private:
  uint32_t MakeOneFolder(const std::wstring& folder);
  bool Made(const std::wstring& level) const;
  uint32_t Stage(const std::wstring& target, const SourceStamp& stamp, uint64_t size, SourceStamp* staged,
                 std::wstring* path);
  uint32_t QueueWrite(const std::wstring& source, const std::wstring& target, std::function<uint32_t()> write,
                      const std::wstring& staged);
  uint32_t AfterQueued(uint32_t error);
  uint32_t WriteFromDisk(const std::wstring& source, const std::wstring& staged, const SourceStamp& stamp);
  uint32_t Failed(uint32_t result, const std::wstring& target);

  const std::wstring from_;
  const std::wstring to_;
  StagedCopy& staging_;
  bool rootMade_ = false;
  std::wstring lastFolder_;  // below the target folder: the last level made
  std::unique_ptr<unsigned char[]> buffer_;  // for the files written in this thread
  OrderedJobs jobs_;
  std::wstring failed_;  // the file or folder that could not be written
};

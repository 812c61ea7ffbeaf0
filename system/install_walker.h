#pragma once
// Puts a source's folders and files in place below a target folder, in the
// order the source gives them, with the result on disk of doing it one
// after another: up to the first failure, nothing after it. The source is
// either a folder on disk being enumerated (CopyFolderTree) or the files of
// a held folder read from the archive (InstallHeldFolder); what happens to
// the targets is decided here for both: folders made level by level, a new
// target made with the source's attributes, an existing one opened up,
// written over and given its own attributes back, the source's time set
// after the data, a target that could not be written to its end removed,
// and the trace line of each file.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/ordered_jobs.h"
#include "common/phase_result.h"
#include "system/target_write.h"

class InstallWalker {
 public:
  // `from`: the source folder, as the trace names it (and, for files on
  // disk, where they are read); `to`: where its files go. Paths `below`
  // are below both, with backslashes; empty names the folders themselves.
  InstallWalker(std::wstring from, std::wstring to);
  InstallWalker(const InstallWalker&) = delete;
  InstallWalker& operator=(const InstallWalker&) = delete;

  // Makes the target folder first (its parent must exist), then each level
  // of `below` not made yet. A folder that is there already counts as made.
  // 0, or the error of the level that could not be made.
  uint32_t MakeFolder(const std::wstring& below);

  // A file on disk of `size` bytes, read at `from`\`below`. A new one no
  // bigger than a small limit is written on a helper thread and retired in
  // its turn (by a later call, Settle or MakeFolder); the others are
  // written here after those before them. 0, or the failure of this file
  // or of one queued before it.
  uint32_t PutFileFromDisk(const std::wstring& below, const SourceStamp& stamp, uint64_t size);

  // A file whose bytes only this thread may read, written here in its turn.
  uint32_t PutFile(const std::wstring& below, FileBytes& bytes, const SourceStamp& stamp);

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
  uint32_t CopyOver(const std::wstring& source, const std::wstring& target, const SourceStamp& stamp, DWORD before);
  uint32_t Failed(uint32_t result, const std::wstring& target);

  const std::wstring from_;
  const std::wstring to_;
  bool rootMade_ = false;
  std::wstring lastFolder_;  // below the target folder: the last level made
  std::unique_ptr<unsigned char[]> buffer_;  // for the files written in this thread
  OrderedJobs jobs_;
  std::wstring failed_;  // the file or folder that could not be written
};

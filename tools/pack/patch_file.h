#pragma once
// A patch program's file opened to read its payload: where the payload lies
// (the run's own rule, container/payload_location.h) and the archive there
// opened by the run's ZIP reader. What --inspect and --explain both read.

#include <windows.h>

#include <memory>
#include <string>

#include "common/unique_handle.h"
#include "container/file_stream.h"
#include "container/payload_location.h"
#include "container/zip_reader.h"

class PatchFile {
 public:
  enum class State {
    kNotOpened,        // the file cannot be opened: openError() says why
    kNoArchiveNamed,   // the trailer names no archive inside the file
    kArchiveUnreadable,  // no ZIP archive that the reader opens lies there
    kArchiveOpen,
  };

  explicit PatchFile(const std::wstring& program);
  PatchFile(const PatchFile&) = delete;
  PatchFile& operator=(const PatchFile&) = delete;

  State state() const { return state_; }
  DWORD openError() const { return openError_; }
  const PayloadLocation& where() const { return where_; }
  // The archive's reader when state() is kArchiveOpen, else null.
  ZipReader* archive() { return reader_.get(); }
  // Lets the file go (the reader with it).
  void Close();

 private:
  State state_ = State::kNotOpened;
  DWORD openError_ = 0;
  UniqueFile file_;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<SliceSource> slice_;
  std::unique_ptr<ZipReader> reader_;
  PayloadLocation where_;
};

#pragma once
// A file of the patch folder, opened to be packed: its bytes for the ZIP
// writer, and what its entry records of it.

#include <windows.h>

#include "common/unique_handle.h"
#include "tools/pack/zip_writer.h"

class SourceFile : public FileInput {
 public:
  explicit SourceFile(const std::wstring& path) : path_(path) {}
  // Opens the file; an empty text, else why it cannot be packed.
  std::wstring Open();

  uint64_t Size() const override { return size_; }
  bool Read(unsigned char* buffer, size_t capacity, size_t* got) override;
  std::wstring Path() const override { return path_; }
  bool Rewind() override;
  // Its time and attributes as the file had them when it was opened.
  const EntryStamp& Stamp() const { return stamp_; }

 private:
  std::wstring path_;
  UniqueFile file_;
  uint64_t size_ = 0;
  EntryStamp stamp_;
};

// The stamp of the file at `path` without opening it; false when its
// attributes cannot be read.
bool ReadStamp(const std::wstring& path, EntryStamp* stamp);

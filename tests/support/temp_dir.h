#pragma once
// A fresh folder under the user's temporary folder, deleted with everything
// in it when the owner goes.

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L'\\' + name; }

 private:
  std::wstring path_;
};

// Deletes a file or a folder tree, read-only entries included. Missing is fine.
void RemoveTree(const std::wstring& path);

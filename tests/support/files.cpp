/*
 * Wrappers over Win32 file calls that signal failure by their result or not at all, so a test must
 * check for itself what it relies on. WriteBytes goes through MakeFolders, so a test can name a
 * file in a folder that does not exist yet.
 */
#include "tests/support/files.h"

#include <windows.h>

#include "common/text.h"
#include "common/unique_handle.h"

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Recurses up until a folder exists or the path is empty, then creates the missing folders from
// the top down, since CreateDirectoryW makes one level only.
void MakeFolders(const std::wstring& path) {
  if (path.empty() || IsFolder(path)) return;
  MakeFolders(BeforeLastBackslash(path));
  ::CreateDirectoryW(path.c_str(), nullptr);
}

std::string ReadBytes(const std::wstring& path) {
  // Sharing for writing lets this open a file that another process still holds open for writing.
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  MakeFolders(BeforeLastBackslash(path));
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file) ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring ThisProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return BeforeLastBackslash(path);
}

/*
 * Makes uniquely named folders and removes whole trees. Names join the process id and a counter
 * that the TempDir objects of a process share.
 */
#include "tests/support/temp_dir.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "common/unique_handle.h"

namespace {
std::atomic<int> g_counter{0};
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, base);
  // CreateDirectoryW fails on an existing name, so a folder left by an earlier process with the
  // same id is passed over, not reused.
  for (;;) {
    path_ = std::wstring(base) + L"tessara-test-" + std::to_wstring(::GetCurrentProcessId()) +
            L"-" + std::to_wstring(g_counter++);
    if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemoveTree(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::DeleteFileW(path.c_str());
    return;
  }
  WIN32_FIND_DATAW data;
  UniqueFind find(::FindFirstFileW((path + L"\\*").c_str(), &data));
  if (find) {
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") RemoveTree(path + L'\\' + name);
    } while (::FindNextFileW(find.get(), &data));
  }
  // An open search handle can keep the folder from being removed, so it closes first.
  find.reset();
  ::RemoveDirectoryW(path.c_str());
}

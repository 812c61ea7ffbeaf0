#include "container/resource_export.h"

#include <windows.h>

#include "common/unique_handle.h"
#include "container/last_error.h"

namespace {

// The user-interface language's variant first: a plain lookup returns the
// neutral variant on some platforms even when a better one exists. The plain
// lookup then gives the platform's own choice.
HRSRC FindOwnResource(const std::wstring& typeName, uint16_t id) {
  HRSRC found = ::FindResourceExW(nullptr, typeName.c_str(), MAKEINTRESOURCEW(id), ::GetUserDefaultUILanguage());
  if (found == nullptr) found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), typeName.c_str());
  return found;
}

}  // namespace

uint32_t ExportResourceToFile(const std::wstring& typeName, const std::wstring& path, uint16_t id) {
  ::DeleteFileW(path.c_str());  // there may be no such file

  const HRSRC found = FindOwnResource(typeName, id);
  if (found == nullptr) return LastErrorNotZero();
  const HGLOBAL loaded = ::LoadResource(nullptr, found);
  if (loaded == nullptr) return LastErrorNotZero();
  const DWORD size = ::SizeofResource(nullptr, found);
  const void* bytes = ::LockResource(loaded);
  if (bytes == nullptr && size > 0) return LastErrorNotZero();

  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return LastErrorNotZero();
  // An old file that survived the deletion is emptied: text left in front of
  // the resource would be read as the description.
  if (!::SetEndOfFile(file.get())) return LastErrorNotZero();
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes, size, &written, nullptr)) return LastErrorNotZero();
  if (!::CloseHandle(file.release())) return LastErrorNotZero();
  return 0;
}

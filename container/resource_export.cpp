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

PhaseResult ExportResourceToFile(const std::wstring& typeName, const std::wstring& path, uint16_t id) {
  // There may be no such file; one that cannot go is emptied below, or the
  // opening fails.
  ::DeleteFileW(path.c_str());

  const HRSRC found = FindOwnResource(typeName, id);
  if (found == nullptr) return PhaseResult::Failed(LastErrorNotZero());
  const HGLOBAL loaded = ::LoadResource(nullptr, found);
  if (loaded == nullptr) return PhaseResult::Failed(LastErrorNotZero());
  const DWORD size = ::SizeofResource(nullptr, found);
  const void* bytes = ::LockResource(loaded);
  if (bytes == nullptr && size > 0) return PhaseResult::Failed(LastErrorNotZero());

  const auto failedOnFile = [&path] { return PhaseResult::Failed(LastErrorNotZero(), path); };
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return failedOnFile();
  // An old file that survived the deletion is emptied: text left in front of
  // the resource would be read as the description.
  if (!::SetEndOfFile(file.get())) return failedOnFile();
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes, size, &written, nullptr)) return failedOnFile();
  // A file's write takes all or fails; a short one would cut the description.
  if (written != size) return PhaseResult::Failed(ERROR_WRITE_FAULT, path);
  if (!::CloseHandle(file.release())) return failedOnFile();
  return PhaseResult::Done();
}

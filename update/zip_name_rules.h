#pragma once
// ZipName names the archive copy and the work folder inside the Common
// Templates folder, and the work folder is deleted at the end of a run. A
// name that is empty or reaches outside (separators, drive, "." or "..")
// would make that deletion hit the Common Templates folder or beyond.

#include <string>

inline bool IsSafeZipName(const std::wstring& zipName) {
  if (zipName.empty() || zipName == L"." || zipName == L"..") return false;
  return zipName.find_first_of(L"\\/:") == std::wstring::npos;
}

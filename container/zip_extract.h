#pragma once
// Unpacks every entry of a ZIP archive file into a folder, with full paths.

#include <memory>
#include <string>
#include <vector>

class HeldArchive;

// 1 when the archive was opened and its entries extracted in order (all, or
// all up to the first one declined); 0 when there is no archive file, it is
// not a ZIP archive, or an entry fails (an entry of a method this reader does
// not know among them).
int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder);

// As above, except that the files below the `held` folders (folders below
// `targetFolder`) are checked, with their folders made, but not written,
// when the archive allows it (HeldArchive::CanHold). Then `*held` receives
// the archive, still open, to write them from; otherwise everything is
// unpacked and `*held` stays empty.
int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                   const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive);

// Where the bases of delta entries lie: a delta entry that unpacks below
// `unpackedFolder` takes its base from the same place below `baseFolder`.
// A delta entry elsewhere, or whose base is missing or not the one it was
// made from, fails the unpacking; `*failedFile` (if given) then names the
// base, or the entry's path when it has none.
struct DeltaBases {
  std::wstring unpackedFolder;
  std::wstring baseFolder;
};
int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                   const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive,
                   const DeltaBases& bases, std::wstring* failedFile);

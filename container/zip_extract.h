#pragma once
// Unpacks every entry of a ZIP archive file into a folder, with full paths.
//
// Each entry is judged by the unpacking's rule (EntryRule) in its turn: one
// that it refuses fails the unpacking, as does one whose data is damaged or
// cannot be written, so that the unpacking either takes the whole archive or
// fails. A failure leaves what was written before it (the caller deletes the
// folder it unpacked into) and says why: the Windows error and the file or
// folder that could not be written, or, where no Windows error tells it,
// the entry and the cause in words (`entry "AP1/../x.dll": climbs out of
// its folder`). An archive that cannot be opened names the archive.

#include <memory>
#include <string>
#include <vector>

#include "common/phase_result.h"

class HeldArchive;

PhaseResult ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder);

// As above, except that the files below the `held` folders (folders below
// `targetFolder`) are neither read nor written, only their folders made,
// when the archive allows it (HeldArchive::CanHold): their data is read and
// checked once, as they are staged from the archive. Then, when the
// unpacking succeeds, `*held` receives the archive, still open, to write
// them from; otherwise everything is unpacked and `*held` stays empty.
PhaseResult ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                           const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive);

// Where the bases of delta entries lie: a delta entry that unpacks below
// `unpackedFolder` takes its base from the same place below `baseFolder`.
// A delta entry elsewhere, or whose base is missing or not the one it was
// made from, fails the unpacking; the result's `where` then names the base,
// or the entry's path when it has none.
struct DeltaBases {
  std::wstring unpackedFolder;
  std::wstring baseFolder;
};
PhaseResult ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder,
                           const std::vector<std::wstring>& held, std::unique_ptr<HeldArchive>* heldArchive,
                           const DeltaBases& bases);

#pragma once
// Stages the files that the unpacking held in the archive (HeldArchive)
// straight for their targets, with the effects of staging the folder they
// would have been unpacked into (CopyFolderTree): folders made level by
// level, each file read whole from the archive and checked, the trace line
// of each file, and a stop at the first failure. Files go in the archive's
// order.

#include <string>

#include "common/phase_result.h"

class HeldArchive;
class StagedCopy;

// `from`: the held folder (as the copy would have read it); `to`: where its
// files go. Done, or the Windows error code of the first failure and the
// file or folder that could not be written (or, for an entry whose data is
// damaged, the entry and the cause in words); reporting it is the caller's.
PhaseResult InstallHeldFolder(HeldArchive& archive, const std::wstring& from, const std::wstring& to,
                              StagedCopy& staging);

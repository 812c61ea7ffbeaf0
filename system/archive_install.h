#pragma once
// Installs the files that the unpacking held in the archive (HeldArchive)
// straight to their targets, with the effects of copying the folder they
// would have been unpacked into (CopyFolderTree): folders made level by
// level, files overwritten, a read-only, hidden or system target opened up
// and given its own attributes back, the trace line of each file, and a
// stop at the first failure, files before it in place and none after. Files
// go in the archive's order.

#include <string>

#include "common/phase_result.h"

class HeldArchive;

// `from`: the held folder (as the copy would have read it); `to`: where its
// files go. Done, or the Windows error code of the first failure and the
// file or folder that could not be written; reporting it is the caller's.
PhaseResult InstallHeldFolder(HeldArchive& archive, const std::wstring& from, const std::wstring& to);

#pragma once
// Finds the installed product's folder from the patch description.

#include <functional>
#include <string>

#include "update/description.h"
#include "update/run_types.h"

// Chooses the source (backup product, "?" dialog, registry, other INI file,
// the Path itself), normalises the result and forms ExeFullPath. askUser shows
// the install-path dialog modally; it is called only when Path is "?".
// Writes no trace lines (the driver does).
InstallLocation ResolveInstallFolder(const Description& d, const std::wstring& descriptionPath,
                                     const std::function<void()>& askUser);

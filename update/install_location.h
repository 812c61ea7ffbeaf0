#pragma once
// Where a run finds the install folder and its target program, from the
// description: the rule that the program's lookup and the pack tool's
// explanation both follow (no Windows calls; system/install_rules.h holds
// its parts).

#include <functional>
#include <string>

#include "system/install_rules.h"
#include "update/description.h"
#include "update/run_types.h"

// The source that the description chooses gives a text: a fixed folder gives
// Path itself; every other source is asked through `lookUp`, which the run
// answers from the machine and the explanation with a stand-in. The text
// normalised is the install folder, and ExeFullPath is it joined with
// FileName.
InstallLocation LocateInstallFolder(const Description& d,
                                    const std::function<std::wstring(InstallSource)>& lookUp);

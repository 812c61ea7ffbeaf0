#pragma once
// The version gate: the target program's file version against the versions
// that the patch accepts.

#include <string>

#include "update/run_types.h"

// "FileVersion" of the first translation of the version resource, or empty.
std::wstring GetFileVersionText(const std::wstring& programPath);

GateResult CheckVersionGate(const std::wstring& exeFullPath, const std::wstring& checkVersion);

#pragma once
// The places of the machine and of the program that a run uses. Each is
// empty when Windows cannot say: the run must then use none of them.

#include <string>

// CSIDL_COMMON_TEMPLATES, never created.
std::wstring CommonTemplatesFolder();
// GetWindowsDirectoryW.
std::wstring WindowsFolder();
// The running program's own path (GetModuleFileNameW), whole at any length.
std::wstring OwnProgramPath();

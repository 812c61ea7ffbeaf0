#pragma once
// The places of the machine and of the program that a run uses.

#include <string>

// CSIDL_COMMON_TEMPLATES, never created; empty when the shell cannot say.
std::wstring CommonTemplatesFolder();
// GetWindowsDirectoryW.
std::wstring WindowsFolder();
// The running program's own path (GetModuleFileNameW, 260 characters).
std::wstring OwnProgramPath();
// "%s\info.ini" in the Common Templates folder: the patch description.
std::wstring DescriptionFilePath();

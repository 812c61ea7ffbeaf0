#pragma once
// The folders below the payload archive's top folder (named by ZipName) that
// a run uses. Anything else there is unpacked and deleted unused.

// Copied with its whole tree into the Windows folder.
inline constexpr wchar_t kWindowsFilesFolder[] = L"For Windows";
// Copied with its whole tree into the install folder.
inline constexpr wchar_t kProductFilesFolder[] = L"QX-Folder";
// PosRunExe\<n>\<FilePos>: the program of run-list entry n that comes with
// the patch.
inline constexpr wchar_t kRunProgramsFolder[] = L"PosRunExe";

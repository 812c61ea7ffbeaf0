#pragma once
// Unpacks every entry of a ZIP archive file into a folder, with full paths.

#include <string>

// 1 when the archive was opened and its entries extracted in order (all, or
// all up to the first one declined); 0 when there is no archive file, it is
// not a ZIP archive, or an entry fails.
int ExtractZipFile(const std::wstring& archivePath, const std::wstring& targetFolder);

#pragma once
// The files of a patch folder as archive entries below the top folder.

#include <windows.h>

#include <string>
#include <vector>

struct PayloadItem {
  std::wstring name;  // "ZIPNAME/For Windows/x.dll"; folders end in "/"
  std::wstring path;  // on disk
  bool folder = false;
  DWORD attributes = 0;
  FILETIME modified{};
};

// Every file below `folder`, plus a folder entry for each empty folder (the
// others come into being from their files' paths), in a stable order.
std::vector<PayloadItem> CollectPayload(const std::wstring& folder, const std::wstring& zipName);

// Empty text when the entry lands below the top folder exactly as named,
// else why it does not.
std::wstring CheckEntryName(const std::wstring& name, const std::wstring& zipName);

#include "app/special_folders.h"

#include <windows.h>
#include <shlobj.h>

#include "common/text.h"

std::wstring CommonTemplatesFolder() {
  wchar_t folder[MAX_PATH] = {};
  ::SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_TEMPLATES, FALSE);
  return folder;
}

std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH] = {};
  ::GetWindowsDirectoryW(folder, MAX_PATH);
  return folder;
}

std::wstring OwnProgramPath() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring DescriptionFilePath() { return JoinPath(CommonTemplatesFolder(), L"info.ini"); }

/*
 * Prepares a patch program on disk and in the registry for a test, and reads back the settings it
 * leaves. PlantDescription and AppendPayload each change the copied file in place, while the
 * registration is machine-wide state that stays until UnregisterProduct removes it.
 */
#include "tests/app/patch_program.h"

#include <windows.h>

#include <cstdio>

#include "common/text.h"
#include "common/unique_handle.h"
#include "tests/support/files.h"
#include "tests/support/registry_scratch.h"

namespace {
const wchar_t kAppPathsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QXTideWatch.exe";
}

std::wstring CopyPatchProgram(const std::wstring& folder, const std::wstring& name) {
  const std::wstring copy = JoinPath(folder, name);
  ::CopyFileW(TESSARA_BUILD_DIR L"\\app\\Tessara.exe", copy.c_str(), FALSE);
  return copy;
}

bool PlantDescription(const std::wstring& program, const std::string& iniText) {
  // FALSE keeps the program's other resources.
  const HANDLE update = ::BeginUpdateResourceW(program.c_str(), FALSE);
  if (!update) return false;
  std::string data = iniText;
  const BOOL put = ::UpdateResourceW(update, L"INI", MAKEINTRESOURCEW(129),
                                     MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), data.data(),
                                     static_cast<DWORD>(data.size()));
  // The update is closed on both paths; after a failed put its changes are discarded, and the
  // result is false.
  return ::EndUpdateResourceW(update, put ? FALSE : TRUE) && put;
}

bool AppendPayload(const std::wstring& program, const std::string& zipBytes) {
  std::string bytes = ReadBytes(program);
  if (bytes.empty()) return false;
  char trailer[16] = {};
  // The length before the archive is also the archive's offset: a program of 204800 bytes gives
  // "000000000204800".
  std::snprintf(trailer, sizeof(trailer), "%015lu", static_cast<unsigned long>(bytes.size()));
  bytes += zipBytes;
  bytes.append(trailer, 16);  // 15 digits and the NUL
  WriteBytes(program, bytes);
  return ReadBytes(program).size() == bytes.size();
}

std::string NeutralDescription() {
  return ReadBytes(TESSARA_SOURCE_DIR L"\\resources\\info_neutral.ini");
}

std::string AskPathDescription() {
  std::string text = NeutralDescription();
  const std::string from = "Path=SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QXTideWatch.exe";
  // If the neutral description lacks this exact line, the text comes back unchanged.
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), "Path=?");
  return text;
}

bool RegisterProduct(const std::wstring& installFolder) {
  // Clearing both views first keeps a leftover 32-bit entry from standing in for the new one.
  UnregisterProduct();
  return WriteMachineString(KEY_WOW64_64KEY, kAppPathsKey, L"Path", installFolder);
}

void UnregisterProduct() {
  DeleteMachineTree(KEY_WOW64_64KEY, kAppPathsKey);
  DeleteMachineTree(KEY_WOW64_32KEY, kAppPathsKey);
}

std::wstring ReadIni(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  // Holds 511 characters and the NUL; longer values are cut.
  wchar_t value[512] = {};
  ::GetPrivateProfileStringW(section, key, L"(absent)", value, 512, file.c_str());
  return value;
}

std::string SamplePayload() { return ReadBytes(TESSARA_BUILD_DIR L"\\tests\\app\\AP1.zip"); }

/*
 * Starts the pack tool for the container tests and reads description resources back out of
 * finished programs. RunPack is the one place that starts the tool; PackContainer builds on it and
 * drops the output.
 */
#include "tests/container/container_fixture.h"

#include <windows.h>

#include "common/unique_handle.h"
#include "tests/support/process.h"

std::wstring BuiltTessaraExe() { return std::wstring(TESSARA_BUILD_DIR) + L"\\app\\Tessara.exe"; }
std::wstring BuiltPackTool() { return std::wstring(TESSARA_BUILD_DIR) + L"\\tools\\pack\\tessara-pack.exe"; }

int RunPack(const std::wstring& arguments, std::string* output) {
  return RunAndCapture(Quoted(BuiltPackTool()) + L" " + arguments, output);
}

bool PackContainer(const std::wstring& payload, const std::wstring& out, const std::wstring& stub) {
  std::string output;
  return RunPack(L"--stub " + Quoted(stub) + L" --payload " + Quoted(payload) +
                     L" --zip-name AP1 --out " + Quoted(out),
                 &output) == 0;
}

std::string DescriptionVariant(const std::wstring& program, unsigned short language) {
  // Mapped as data, the program is not run and may be of another architecture.
  UniqueModule module(::LoadLibraryExW(program.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  const HRSRC found = module ? ::FindResourceExW(module.get(), L"INI", MAKEINTRESOURCEW(129), language) : nullptr;
  const HGLOBAL loaded = found ? ::LoadResource(module.get(), found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
  // Copied because the pointer refers into the module, which has to stay loaded until then.
  return bytes ? std::string(bytes, ::SizeofResource(module.get(), found)) : std::string();
}

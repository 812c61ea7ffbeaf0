#pragma once
// Patch programs made by the pack tool of this build, for the container tests.

#include <cstdint>
#include <string>

#include "tests/support/patch_bytes.h"

// The tests are built for the patch program's own architecture. Only a
// 32-bit program has System32 redirected on 64-bit Windows, so what the pack
// tool says about that differs for the x86_64 stand-in.
constexpr bool kProgramIs32Bit = sizeof(void*) == 4;

// The built patch program and the pack tool (Wine paths).
std::wstring BuiltTessaraExe();
std::wstring BuiltPackTool();

// Runs the pack tool with `arguments`; its exit code and output.
int RunPack(const std::wstring& arguments, std::string* output);

// Packs `payload` as ZipName "AP1" onto the built program (or `stub`); true
// on success.
bool PackContainer(const std::wstring& payload, const std::wstring& out, const std::wstring& stub = BuiltTessaraExe());

// The bytes of the description resource "INI"/129 in `language` inside a
// program file; empty when there is none.
std::string DescriptionVariant(const std::wstring& program, unsigned short language);

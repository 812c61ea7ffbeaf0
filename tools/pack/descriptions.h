#pragma once
// The description resource "INI"/129 of a patch program: its two language
// variants read, replaced, and the ZipName they name.

#include <windows.h>

#include <cstdint>
#include <string>

constexpr uint16_t kDescriptionId = 129;
constexpr LANGID kNeutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr LANGID kLanguage1028 = 1028;

// False when the program has no such variant.
bool ReadDescription(const std::wstring& program, LANGID language, std::string* bytes);

// Replaces the variants given as non-empty texts; empty text on success,
// else what went wrong. Rewrites the program file.
std::wstring ReplaceDescriptions(const std::wstring& program, const std::string& neutral,
                                 const std::string& variant1028);

// ZipName of section Info as the program's profile reader sees it ("NONE"
// when absent).
std::wstring DescriptionZipName(const std::string& bytes);

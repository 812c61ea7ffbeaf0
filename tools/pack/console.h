#pragma once
// Output of the pack tool: UTF-8 text to standard output and standard error.

#include <string>

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
void PrintOut(const std::wstring& text);
void PrintRaw(const std::string& bytes);
void PrintError(const std::wstring& text);  // "tessara-pack: " and a line end added

#pragma once
// Plain file helpers for tests.

#include <string>

bool Exists(const std::wstring& path);
bool IsFolder(const std::wstring& path);
void MakeFolders(const std::wstring& path);  // with parents
std::string ReadBytes(const std::wstring& path);  // empty when missing
void WriteBytes(const std::wstring& path, const std::string& bytes);  // makes parents
// Builds and Wine paths: the folder of the running test program.
std::wstring ThisProgramFolder();

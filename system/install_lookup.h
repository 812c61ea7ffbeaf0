#pragma once
// What the system itself records of where a product is installed.

#include <string>

// A value under HKEY_LOCAL_MACHINE: 64-bit view, then 32-bit view only when
// the key does not open. Empty on any failure; one trailing backslash removed.
std::wstring ReadRegistryPath(const std::wstring& keyPath, const std::wstring& valueName);

// The backup product's folder from its registration (32-bit view), or empty.
std::wstring FindBackupProductPath();

#pragma once
// Real registry keys under HKEY_LOCAL_MACHINE for tests, in an explicit view.

#include <windows.h>

#include <string>

// "Software\TessaraTest-<process>-<n>": a key path no other test uses.
std::wstring UniqueTestKeyPath();

// Creates the key (and its parents) in the view.
bool CreateMachineKey(REGSAM view, const std::wstring& keyPath);
// Creates the key and stores raw value data of the given type.
bool WriteMachineValue(REGSAM view, const std::wstring& keyPath, const std::wstring& name,
                       DWORD type, const void* data, DWORD bytes);
// A string value with its terminating NUL (REG_SZ unless told).
bool WriteMachineString(REGSAM view, const std::wstring& keyPath, const std::wstring& name,
                        const std::wstring& value, DWORD type = REG_SZ);
bool MachineKeyExists(REGSAM view, const std::wstring& keyPath);
// Deletes the key with everything below it; a missing key is fine.
void DeleteMachineTree(REGSAM view, const std::wstring& keyPath);

// Deletes a key tree in one view when it goes (and when it comes, so that a
// crashed earlier run leaves nothing behind).
class MachineTreeGuard {
 public:
  MachineTreeGuard(REGSAM view, std::wstring keyPath);
  ~MachineTreeGuard();
  MachineTreeGuard(const MachineTreeGuard&) = delete;
  MachineTreeGuard& operator=(const MachineTreeGuard&) = delete;

 private:
  REGSAM view_;
  std::wstring keyPath_;
};

/*
 * Creates, checks and removes keys under HKEY_LOCAL_MACHINE for tests. Each call takes the
 * registry view to work in, and a key has to be removed in the view where it was made. A test
 * takes a path from UniqueTestKeyPath and holds a MachineTreeGuard on it while it writes.
 */
#include "tests/support/registry_scratch.h"

#include <atomic>

#include "common/text.h"
#include "common/unique_handle.h"

namespace {
std::atomic<int> g_counter{0};
}

// Only makes up a name and creates nothing. The process id keeps test programs running side by
// side apart, the counter the calls within one: process 1234 first gets
// Software\TessaraTest-1234-0.
std::wstring UniqueTestKeyPath() {
  return L"Software\\TessaraTest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(g_counter++);
}

bool CreateMachineKey(REGSAM view, const std::wstring& keyPath) {
  UniqueKey key;
  return ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0,
                           KEY_ALL_ACCESS | view, nullptr, key.put(), nullptr) == ERROR_SUCCESS;
}

bool WriteMachineValue(REGSAM view, const std::wstring& keyPath, const std::wstring& name,
                       DWORD type, const void* data, DWORD bytes) {
  UniqueKey key;
  // Creates the key if it is missing and opens it otherwise, so no CreateMachineKey is needed
  // first.
  if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view,
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return ::RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data),
                          bytes) == ERROR_SUCCESS;
}

bool WriteMachineString(REGSAM view, const std::wstring& keyPath, const std::wstring& name,
                        const std::wstring& value, DWORD type) {
  // The size is in bytes and includes the terminating null: "abc" is stored as 8 bytes.
  return WriteMachineValue(view, keyPath, name, type, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool MachineKeyExists(REGSAM view, const std::wstring& keyPath) {
  UniqueKey key;
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | view, key.put()) ==
         ERROR_SUCCESS;
}

void DeleteMachineTree(REGSAM view, const std::wstring& keyPath) {
  UniqueKey parent;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, BeforeLastBackslash(keyPath).c_str(), 0,
                      KEY_ALL_ACCESS | view, parent.put()) != ERROR_SUCCESS) {
    return;
  }
  // Both deletions name the key relative to its parent. The tree goes first, because
  // RegDeleteKeyExW refuses a key that still has subkeys. Their results are ignored, so a key that
  // is already gone is no error.
  const std::wstring leaf = LastComponent(keyPath);
  ::RegDeleteTreeW(parent.get(), leaf.c_str());
  ::RegDeleteKeyExW(parent.get(), leaf.c_str(), view, 0);
}

MachineTreeGuard::MachineTreeGuard(REGSAM view, std::wstring keyPath)
    : view_(view), keyPath_(std::move(keyPath)) {
  // Clears what an earlier run may have left under this path; the key itself is not created.
  DeleteMachineTree(view_, keyPath_);
}

MachineTreeGuard::~MachineTreeGuard() { DeleteMachineTree(view_, keyPath_); }

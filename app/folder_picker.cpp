/*
 * Shows the shell's folder dialog and turns every failure, a cancel included, into an empty text.
 * BrowseForFolder keeps COM initialised around PickFolder, which does the work.
 */
#include "app/folder_picker.h"

#include <objbase.h>
#include <shobjidl.h>

#include "common/unique_handle.h"

namespace {

// Every interface and text is released before COM is uninitialised (the
// caller's scope outlives this one).
std::wstring PickFolder(HWND owner) {
  ComPtr<IFileOpenDialog> picker;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(picker.put())))) {
    return std::wstring();
  }
  ComPtr<IShellItem> start;
  if (FAILED(::SHCreateItemFromParsingName(L"C:\\", nullptr, IID_IShellItem,
                                           reinterpret_cast<void**>(start.put())))) {
    return std::wstring();
  }
  picker->SetFolder(start.get());
  picker->SetOptions(FOS_PICKFOLDERS);  // replaces the defaults
  if (FAILED(picker->Show(owner))) return std::wstring();  // cancelled included

  ComPtr<IShellItem> picked;
  if (FAILED(picker->GetResult(picked.put()))) return std::wstring();
  UniqueCoTaskText path;
  // An item without a file-system path, such as a virtual folder, ends here.
  if (FAILED(picked->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) return std::wstring();
  // Copied into the result before path frees the shell's text.
  return path.get();
}

}  // namespace

std::wstring BrowseForFolder(HWND owner) {
  // Must be a named object: a temporary would end COM before the picker is made.
  const ComInitialization com;
  return PickFolder(owner);
}

#pragma once
// The shell's folder picker.

#include <windows.h>

#include <string>

// Shows the shell's file-open dialog in folder mode (folders only), opened on
// "C:\", owned by owner. The picked folder's file-system path, or empty when
// nothing was picked or the picker failed. Initialises COM for the calling
// thread for the length of the call.
std::wstring BrowseForFolder(HWND owner);

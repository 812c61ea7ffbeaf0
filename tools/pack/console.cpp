/*
 * Converts text between UTF-16 and UTF-8 and writes it to the process's standard streams. The
 * wide-text printers convert first, then share one byte writer with the raw printer, which sends
 * its bytes unconverted.
 */
#include "tools/pack/console.h"

#include <windows.h>

namespace {
void WriteAll(DWORD which, const std::string& bytes) {
  const HANDLE h = ::GetStdHandle(which);
  DWORD written = 0;
  // Without a usable handle, as in a process that has no console or redirected stream, the output
  // is dropped and the caller is not told.
  if (h != nullptr && h != INVALID_HANDLE_VALUE && !bytes.empty()) {
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}
}  // namespace

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // This call only measures. U+00E9 alone gives n = 2; a failure gives 0 and so an empty string.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  }
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

void PrintOut(const std::wstring& text) { WriteAll(STD_OUTPUT_HANDLE, ToUtf8(text)); }
void PrintRaw(const std::string& bytes) { WriteAll(STD_OUTPUT_HANDLE, bytes); }
void PrintError(const std::wstring& text) { WriteAll(STD_ERROR_HANDLE, ToUtf8(L"tessara-pack: " + text + L"\n")); }

#include "update/result_log.h"

#include <windows.h>

#include "common/text.h"
#include "common/unique_handle.h"

std::wstring LogPathForProgram(const std::wstring& programPath) {
  std::wstring name = LastComponent(programPath);
  name = name.size() <= 4 ? std::wstring() : name.substr(0, name.size() - 4);
  return JoinPath(BeforeLastBackslash(programPath), name + L".log");
}

namespace {

// A key with text, or no key at all.
void WriteOrRemove(const wchar_t* key, const std::wstring& value, const std::wstring& logPath) {
  ::WritePrivateProfileStringW(L"Log", key, value.empty() ? nullptr : value.c_str(), logPath.c_str());
}

}  // namespace

void WriteResultRecord(const std::wstring& logPath, const std::wstring& word, const std::wstring& code,
                       const FailureDetail& detail) {
  // Callers parse the first two keys: they come first, as they always have.
  ::WritePrivateProfileStringW(L"Log", L"ErrorWord", word.c_str(), logPath.c_str());
  ::WritePrivateProfileStringW(L"Log", L"ErrorCode", code.c_str(), logPath.c_str());
  WriteOrRemove(L"ErrorFile", detail.file, logPath);
  const std::wstring errorText = detail.error != 0 ? ErrorDetailText(detail.error) : std::wstring();
  WriteOrRemove(L"ErrorDetail", detail.cause.empty() ? errorText : detail.cause, logPath);
}

std::wstring ErrorDetailText(uint32_t error) {
  UniqueLocalText message;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(message.put()), 0, nullptr);
  std::wstring text = length != 0 && message ? std::wstring(message.get(), length) : std::wstring();
  // An INI value is one line: line ends inside become blanks, and the
  // trailing ones go.
  for (wchar_t& c : text) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  while (!text.empty() && text.back() == L' ') text.pop_back();
  const std::wstring code = ErrorCodeText(error);
  return text.empty() ? code : code + L": " + text;
}

#include "update/result_log.h"

#include <windows.h>

#include "common/text.h"

std::wstring LogPathForProgram(const std::wstring& programPath) {
  std::wstring name = LastComponent(programPath);
  name = name.size() <= 4 ? std::wstring() : name.substr(0, name.size() - 4);
  return JoinPath(BeforeLastBackslash(programPath), name + L".log");
}

void WriteResultRecord(const std::wstring& logPath, const std::wstring& word,
                       const std::wstring& code) {
  ::WritePrivateProfileStringW(L"Log", L"ErrorWord", word.c_str(), logPath.c_str());
  ::WritePrivateProfileStringW(L"Log", L"ErrorCode", code.c_str(), logPath.c_str());
}

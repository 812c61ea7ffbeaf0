/*
 * Gives the lines of an explanation their quoted and counted forms.
 */
#include "tools/pack/explanation.h"

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring Plural(uint64_t n, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

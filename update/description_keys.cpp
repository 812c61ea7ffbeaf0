/*
 * Holds the table that ties each DescriptionKeyId to its section, name, kind and default, and
 * builds the numbered section names of the run list.
 */
#include "update/description_keys.h"

#include "common/text.h"

const wchar_t kTextDefault[] = L"NONE";
const wchar_t kRunSectionPrefix[] = L"PosRun";

// The rows must stand in the order of DescriptionKeyId, which indexes them: kKeyOrder is 10 and
// picks the eleventh row. A swapped row would still compile but read another key.
const DescriptionKey kDescriptionKeys[kDescriptionKeyCount] = {
    {L"Info", false, L"Caption", KeyKind::kText, 0},
    {L"Info", false, L"Path", KeyKind::kText, 0},
    {L"Info", false, L"RegKey", KeyKind::kText, 0},
    {L"Info", false, L"IsReg", KeyKind::kNumber, 0},
    {L"Info", false, L"FileName", KeyKind::kText, 0},
    {L"Info", false, L"IsCheckVer", KeyKind::kNumber, 1},
    {L"Info", false, L"CheckVersion", KeyKind::kText, 0},
    {L"Info", false, L"ZipName", KeyKind::kText, 0},
    {kRunSectionPrefix, true, L"FilePos", KeyKind::kText, 0},
    {kRunSectionPrefix, true, L"FileSource", KeyKind::kNumber, 0},
    {kRunSectionPrefix, true, L"Order", KeyKind::kNumber, 0},
    {L"Info", false, L"AppName", KeyKind::kText, 0},
    {L"Info", false, L"KeyName", KeyKind::kText, 0},
    {L"temp", false, L"InstallPath", KeyKind::kText, 0},
};

std::wstring RunSectionName(size_t n) { return kRunSectionPrefix + DecimalText(n); }

// For number 2, FilePos gives "PosRun2", while Caption gives "Info" whatever the number.
std::wstring KeySection(const DescriptionKey& key, size_t number) {
  return key.numbered ? RunSectionName(number) : std::wstring(key.section);
}

#pragma once
// Pure rules of the version gate: reading the installed version out of the
// file version text, splitting the accepted versions, rendering and comparing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The first four numbers of a file version text.
using InstalledVersion = std::array<int, 4>;

// Where the version resource keeps a translation's file version text:
// \StringFileInfo\LLLLCCCC\FileVersion, with the language (LLLL) and the
// code page (CCCC) as four upper-case hexadecimal digits each.
std::string FileVersionSubBlock(uint16_t language, uint16_t codePage);

// Blanks removed; comma as separator when there is one, else full stop; the
// leading integer of each of the first four parts (0 where none). A number
// out of the int range is clamped to it.
InstalledVersion ParseInstalledVersion(const std::wstring& fileVersionText);

// The runs of characters other than blank, 'o' and 'r', left to right.
std::vector<std::wstring> SplitAcceptedVersions(const std::wstring& checkVersion);

// How many numbers of the installed version an accepted version is compared
// with: its full stops plus one, at most four.
size_t ComparedNumberCount(const std::wstring& accepted);

// The installed version with as many numbers as the accepted version has
// parts (its full stops plus one, at most four), joined by full stops.
std::wstring RenderInstalledVersion(const InstalledVersion& version, const std::wstring& accepted);

// The shorter text (the rendered one on a tie) must occur in the longer, and
// only where it is not glued to further digits on either side: otherwise a
// patch for 8.3 would land on 18.3, or one for 15.11.1.1 on 15.11.1.10.
bool VersionTextsMatch(const std::wstring& accepted, const std::wstring& rendered);

// Whole decision: some accepted version of checkVersion matches the file
// version text. An empty checkVersion accepts nothing.
bool AcceptsInstalledVersion(const std::wstring& fileVersionText, const std::wstring& checkVersion);

// An installed version that the accepted version matches, when one exists
// among versions of numbers 0 and above (what product file versions hold):
// the rendered version must stand in the accepted one as whole numbers
// without leading zeros, not glued to further digits. False for an accepted
// version that no such version matches ("NONE", "Ve", "15.011").
bool ExampleMatchingVersion(const std::wstring& accepted, InstalledVersion* example);

// "Unable to update the software. This patch is only compatible with V%s ."
std::wstring VersionRefusalMessage(const std::wstring& checkVersion);

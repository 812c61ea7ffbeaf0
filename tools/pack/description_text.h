#pragma once
// The text of a description as an author writes it and as the pack tool
// stores it (no Windows calls).
//
// The run hands the stored bytes to the profile functions unchanged. Those
// read a file that begins with the UTF-16LE byte-order mark as Unicode, and
// any other file in the ANSI code page of the machine it runs on, which
// differs between machines. So a description that holds nothing but ASCII
// is stored as ASCII, and one that holds any other character as UTF-16LE
// with its byte-order mark: both read the same on every Windows.

#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"

// What the pack tool makes of an author's file: UTF-8 with or without its
// byte-order mark, or UTF-16 (LE or BE) with its byte-order mark.
struct PreparedDescription {
  bool ok = false;
  std::string problem;  // when not ok: where the text is wrong (line, byte), in UTF-8
  std::string stored;   // the bytes to store
  // What changed on the way, for the author to see (empty: stored as given).
  std::vector<std::string> changes;
};

PreparedDescription PrepareDescription(const std::string& written);

// How the profile functions will read stored bytes.
enum class StoredForm {
  kAscii,    // the same on every machine
  kUtf16,    // UTF-16LE byte-order mark: the same on every machine
  kAnsi,     // other bytes: read in the machine's ANSI code page
};
StoredForm StoredFormOf(const std::string& stored);

// Whether one of the section names (as the profile functions read them from
// the stored bytes) is the description's [Info], compared as `same`
// compares names.
bool HasInfoSection(const std::vector<std::wstring>& sections, SameNameRule same);

// Why a description without [Info] is no description: "has no [Info]
// section (its sections: [Infos]): ...".
std::wstring NoInfoSectionText(const std::vector<std::wstring>& sections);

#pragma once
// A real patch program, packed with tessara-pack from a payload folder that a
// test fills, run under Wine against a real install folder, registry value
// and Common Templates folder. Everything it makes is removed afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_handle.h"
#include "tests/support/process.h"
#include "tests/support/registry_scratch.h"
#include "tests/support/temp_dir.h"

class PatchFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Payload files, by path below the patch folder ("QX-Folder\a.dll").
  void AddPayload(const std::wstring& relativePath, const std::string& bytes);
  // Packs Patch.exe into the distribution folder; descriptions replace the
  // built-in ones when given (INI text).
  std::wstring Pack(const std::string& neutral = "", const std::string& zh = "");
  // Runs Patch.exe (silent unless told) from the distribution folder, which
  // is also its current folder; collects its trace lines.
  ProgramResult RunPatch(bool silent = true);
  // The same, where no window can be made at all (as where a service's
  // session has no desktop heap left on Windows): under Wine, with a display
  // that nothing answers. Exit status as the host's shell sees it (modulo
  // 256); ASCII trace lines only. `hostSetup` (sh) runs first in the same
  // shell: a limit that the program inherits, say.
  ProgramResult RunPatchWithoutDisplay(bool silent = true, const std::string& hostSetup = "");
  // A silent run that is killed as `killAfterTrace` asks (ProgramOptions).
  ProgramResult RunPatchKilled(const std::function<int(const std::wstring&)>& killAfterTrace);

  // The built-in neutral description reads this App Paths value.
  void PointAppPathsAt(const std::wstring& folder);

  std::wstring Record(const wchar_t* key) const;  // [Log] of Patch.log
  std::vector<std::string> StartedPrograms() const;  // lines of the start recorder
  // Leftovers of a run in the Common Templates folder.
  std::vector<std::wstring> TemplateLeftovers() const;
  // The run's copy of the payload in the Common Templates folder, made and
  // held open with no sharing: while the handle lives, the export fails
  // (sharing violation on that file). Closing the handle leaves the file.
  UniqueFile HoldPayloadCopy() const;
  std::wstring PayloadCopyPath() const;

  static std::wstring HelperProgram(const std::wstring& name);  // tests\bin\name
  static std::string FileBytes(const std::wstring& path);

  TempDir work_;
  std::wstring payload_;  // patch folder given to tessara-pack
  std::wstring dist_;     // where Patch.exe and Patch.log lie
  std::wstring install_;  // the installed product's folder (made by SetUp)
  std::wstring patch_;    // dist_\Patch.exe once packed
  std::wstring packBase_;     // given to tessara-pack as --base when not empty
  std::wstring packOptions_;  // more tessara-pack options for Pack ("--method zstd")
  std::string packOutput_;    // what the last Pack printed (standard output, then error)

 private:
  void CleanTemplates() const;
  std::vector<std::pair<REGSAM, std::wstring>> keys_;
};

// Description text with CR LF line ends from "Key=Value" lines and sections.
std::string IniText(const std::vector<std::string>& lines);

extern const wchar_t kFailureWord[];

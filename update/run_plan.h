#pragma once
// What a patch run will do, decided in one pass before it does any of it:
// which stop lists run, the version gate, the archive and work paths, which
// folders go straight from the archive, the programs before and after the
// copy, the copy order and the waits. The driver carries the plan out; the
// pack tool's explanation prints the same plan, built with stand-ins for
// what only a run knows. Pure (no Windows calls, no file system): what needs
// the file system at run time (a program of the install folder that is not
// where it is first looked for) is planned as a rule for the driver.

#include <string>
#include <vector>

#include "common/text.h"
#include "system/stop_lists.h"
#include "update/description.h"
#include "update/run_types.h"

// The places of one run: read from the machine by the driver, stand-ins
// ("<install folder>") for the explanation.
struct RunPlaces {
  std::wstring templates;      // Common Templates folder
  std::wstring windowsFolder;  // the Windows folder
  InstallLocation location;    // the install folder found and ExeFullPath
  std::wstring programFile;    // the running patch program, which carries the archive
  bool earlierWorkFolder = false;  // a work folder of an earlier run lies where this run unpacks
};

enum class StopSubject {
  kInstallFolder,  // the install folder's path
  kTargetProgram,  // ExeFullPath: the install folder joined with FileName
};

// One stop list's test: the marker searched for, exactly and case counting,
// in the subject's text; and what the list does when it runs.
struct StopListTest {
  StopList list;
  const wchar_t* marker;
  StopSubject looksAt;
  std::wstring subject;
  bool runs;
  std::vector<std::wstring> ends;      // the programs it ends, in order
  std::vector<std::wstring> commands;  // its command lines, in order
};

struct GateStep {
  bool on;                // IsCheckVer is not 0
  std::wstring program;   // whose FileVersion is read: ExeFullPath
  std::wstring accepted;  // the CheckVersion text as read
};

struct ArchiveStep {
  // ZipName names a plain folder of the Common Templates folder. When it does
  // not, nothing is exported, unpacked or deleted (deleting the work folder
  // would hit the templates folder or beyond) and the run fails.
  bool safe;
  std::wstring programFile;    // the archive is exported from here...
  std::wstring copy;           // ...to <templates>\<ZipName>.zip, deleted at the end
  std::wstring besideProgram;  // <program folder>\<ZipName>.zip: when the export fails; never deleted
  std::wstring unpackInto;     // the Common Templates folder
  std::wstring workFolder;     // <templates>\<ZipName>: what the unpacking makes, deleted at the end
  // Copy sources whose files may stay in the archive and go straight from
  // it to their places; empty when something could look into the work
  // folder between the unpacking and the copy.
  std::vector<std::wstring> held;
  // Delta entries unpacking below deltaFolder are made from their bases at
  // the same place below baseFolder (DeltaPlace, DeltaBasePath).
  std::wstring deltaFolder;
  std::wstring baseFolder;
};

// Where a delta entry that unpacks at `unpacked` (a path below unpackInto)
// lies below deltaFolder ("sub\a.dll"); empty when it does not lie below
// it, and the unpacking then fails. `same` compares names as the file
// system does.
std::wstring DeltaPlace(const ArchiveStep& archive, const std::wstring& unpacked, SameNameRule same);
// The base of the delta entry at `place`: the file at the same place below
// baseFolder.
std::wstring DeltaBasePath(const ArchiveStep& archive, const std::wstring& place);

enum class ProgramSource {
  kPatch,          // unpacked from PosRunExe\<entry>; its path is not tested before it is run
  kInstallFolder,  // FileSource 1: path first, else the first file of that name below folder
};

struct PlannedProgram {
  size_t entry;     // PosRun<entry>
  RunEntry run;
  ProgramSource source;
  std::wstring folder;         // the folder it lies in (patch) or is searched in (install folder)
  std::wstring path;           // folder joined with FilePos
  std::wstring payloadFolder;  // patch: folder below the unpacking folder, as the archive names it
};

struct PlannedCopy {
  const wchar_t* name;          // the payload folder, below the work folder
  std::wstring from;            // absent after the unpacking: nothing is copied
  std::wstring into;
  const wchar_t* failureTrace;  // the trace line of a failure
};

// The pause after each program of the run list.
inline constexpr unsigned kPauseAfterProgramMs = 200;

struct RunPlan {
  std::vector<StopListTest> stopLists;  // in the order tested; those that hold run in this order
  GateStep gate;
  ArchiveStep archive;
  std::vector<PlannedProgram> before;  // in list order
  std::vector<PlannedCopy> copies;     // in order; the first failure ends the run
  std::vector<PlannedProgram> after;   // in list order
  unsigned pauseAfterProgramMs = kPauseAfterProgramMs;
};

// "%s\%s" of the Common Templates folder and ZipName: the folder that the
// unpacking creates, since the archive's entries lie under a top folder of
// that name.
std::wstring WorkFolderPath(const std::wstring& templates, const std::wstring& zipName);

RunPlan MakeRunPlan(const Description& d, const RunPlaces& places);

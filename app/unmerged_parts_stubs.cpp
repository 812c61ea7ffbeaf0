// TEMPORARY, linked only while the container and system libraries are not
// part of this build: stand-ins that fail, so that the program links and a
// run ends with "Cann't find the software!" (code 3). Delete this file once those
// libraries are built alongside the program.

#include "container/payload_export.h"
#include "container/resource_export.h"
#include "container/zip_extract.h"
#include "system/folder_tree.h"
#include "system/install_lookup.h"
#include "system/program_shutdown.h"
#include "update/version_gate.h"

namespace {
constexpr uint32_t kNotBuilt = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

uint32_t ExportResourceToFile(const std::wstring&, const std::wstring&, uint16_t) {
  return kNotBuilt;
}
uint32_t ExportDataToExe(const std::wstring&, const std::wstring&) { return kNotBuilt; }
int ExtractZipFile(const std::wstring&, const std::wstring&) { return 0; }

// Asks as the real lookup does for "?", so the dialog shows during a run, but
// never finds a folder: the run ends with outcome 3.
InstallLocation ResolveInstallFolder(const Description& d, const std::wstring&,
                                     const std::function<void()>& askUser) {
  if (d.path == L"?") askUser();
  return InstallLocation();
}
void StopHaldenPrograms() {}
void StopPylonPrograms() {}
int RunHiddenAndWait(const std::wstring&) { return -1; }

uint32_t CopyFolderTree(RunHost&, const std::wstring&, const std::wstring&) { return kNotBuilt; }
void DeleteFolderTree(const std::wstring&) {}
std::wstring FindFileInTree(const std::wstring&, const std::wstring&) { return std::wstring(); }

GateResult CheckVersionGate(const std::wstring&, const std::wstring&) { return GateResult(); }

#include "system/stop_lists.h"

namespace {

const wchar_t kKeeperStop[] = L"cmd.exe /c OrvLaunchKeeper.exe -K";

// "cmd.exe /c taskkill /IM %s /T /F"
std::wstring TaskKill(const std::wstring& imageName) {
  return L"cmd.exe /c taskkill /IM " + imageName + L" /T /F";
}

}  // namespace

std::vector<std::wstring> HaldenStopCommands() {
  return {kKeeperStop, TaskKill(L"OrvLaunchKeeper.exe"), TaskKill(L"QX-Halden.exe")};
}

std::vector<std::wstring> PylonStopCommands() {
  return {kKeeperStop, TaskKill(L"OrvLaunchKeeper.exe"), TaskKill(L"Pylon.exe"),
          TaskKill(L"Brindle.exe")};
}

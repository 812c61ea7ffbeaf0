/*
 * Builds each list's command lines from its image names, so a program added in ProgramsEndedBy
 * gets its taskkill without a change to StopCommands.
 */
#include "system/stop_lists.h"

namespace {

const wchar_t kKeeperStop[] = L"cmd.exe /c OrvLaunchKeeper.exe -K";

// "cmd.exe /c taskkill /IM %s /T /F"
std::wstring TaskKill(const std::wstring& imageName) {
  return L"cmd.exe /c taskkill /IM " + imageName + L" /T /F";
}

}  // namespace

std::vector<std::wstring> ProgramsEndedBy(StopList list) {
  switch (list) {
    case StopList::kHalden:
      return {L"OrvLaunchKeeper.exe", L"QX-Halden.exe"};
    case StopList::kPylon:
      return {L"OrvLaunchKeeper.exe", L"Pylon.exe", L"Brindle.exe"};
  }
  // Reached only by a value outside the enumerators; StopCommands then returns the keeper command
  // alone.
  return {};
}

std::vector<std::wstring> StopCommands(StopList list) {
  std::vector<std::wstring> commands = {kKeeperStop};
  for (const std::wstring& program : ProgramsEndedBy(list)) commands.push_back(TaskKill(program));
  return commands;
}

#pragma once
// The fixed stop lists: the command lines that end the product's programs,
// in the order they run. Each is handed to the command interpreter.

#include <string>
#include <vector>

std::vector<std::wstring> HaldenStopCommands();
std::vector<std::wstring> PylonStopCommands();

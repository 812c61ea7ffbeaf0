// Writes a line to each output stream, says on standard output how many
// bytes it could read from its input, and exits with 3: checks how tests
// catch a console program's output.
#include <windows.h>

#include <string>

namespace {
void Write(DWORD which, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
}  // namespace

int wmain() {
  Write(STD_OUTPUT_HANDLE, "to standard output\n");
  Write(STD_ERROR_HANDLE, "to standard error\n");
  char buffer[64];
  DWORD read = 0;
  if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr)) read = 0;
  Write(STD_OUTPUT_HANDLE, "input bytes: " + std::to_string(read) + "\n");
  return 3;
}

/*
 * Turns a folder tree into sorted lines that can be compared. Walk hands each entry's path and
 * find data to a callback, from which TreeState formats a full line and TreePaths keeps just the
 * path. Sorting makes the result independent of the order in which the file system lists names.
 */
#include "tests/support/tree_state.h"

#include <windows.h>

#include <algorithm>
#include <functional>

#include "common/unique_handle.h"
#include "tests/support/files.h"

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Joins the two halves into one number: high 1 and low 0 give 4294967296.
std::string Time(const FILETIME& t) {
  return std::to_string((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// Depth first; `below` is the path below the top folder ("" for it).
void Walk(const std::wstring& folder, const std::wstring& below,
          const std::function<void(const std::wstring&, const WIN32_FIND_DATAW&)>& visit) {
  WIN32_FIND_DATAW found;
  UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  // A folder that can't be listed yields no visits, hence the empty result for a missing one.
  if (!find) return;
  do {
    const std::wstring name = found.cFileName;
    // Following these two would make the recursion endless.
    if (name == L"." || name == L"..") continue;
    const std::wstring path = below.empty() ? name : below + L"\\" + name;
    visit(path, found);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Walk(folder + L"\\" + name, path, visit);
  } while (::FindNextFileW(find.get(), &found));
}

}  // namespace

std::vector<std::string> TreeState(const std::wstring& folder) {
  std::vector<std::string> lines;
  Walk(folder, L"", [&](const std::wstring& path, const WIN32_FIND_DATAW& entry) {
    std::string line = Narrow(path) + "|" + std::to_string(entry.dwFileAttributes);
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const std::string bytes = ReadBytes(folder + L"\\" + path);
      // std::hash values need only agree within one run of a program, so compare states taken by
      // the same process.
      line += "|" + Time(entry.ftLastWriteTime) + "|" + Time(entry.ftCreationTime) + "|" +
              std::to_string(bytes.size()) + "|" + std::to_string(std::hash<std::string>()(bytes));
    }
    lines.push_back(line);
  });
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::wstring> TreePaths(const std::wstring& folder) {
  std::vector<std::wstring> paths;
  Walk(folder, L"", [&](const std::wstring& path, const WIN32_FIND_DATAW&) { paths.push_back(path); });
  std::sort(paths.begin(), paths.end());
  return paths;
}

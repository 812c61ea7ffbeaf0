/*
 * Turns a folder on disk into a flat list of archive entries, and checks that an entry's name maps
 * to a place below the top folder. Collect calls itself for each subfolder, with all levels adding
 * to one list, while the path on disk and the entry name grow side by side, one with backslashes
 * and the other with slashes.
 */
#include "tools/pack/payload_tree.h"

#include <algorithm>

#include "common/unique_handle.h"
#include "container/zip_entry_path.h"

namespace {

void Collect(const std::wstring& folder, const std::wstring& prefix, std::vector<PayloadItem>* items) {
  std::vector<WIN32_FIND_DATAW> found;
  WIN32_FIND_DATAW data;
  UniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (find) {
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") found.push_back(data);
    } while (::FindNextFileW(find.get(), &data));
  }
  // Listing order depends on the file system; the archive should not.
  std::sort(found.begin(), found.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    // Compares by character code, ignoring case, so the order does not depend on the user's
    // language either.
    return ::CompareStringOrdinal(a.cFileName, -1, b.cFileName, -1, TRUE) == CSTR_LESS_THAN;
  });
  for (const WIN32_FIND_DATAW& f : found) {
    PayloadItem item;
    item.path = folder + L'\\' + f.cFileName;
    item.name = prefix + f.cFileName;
    item.attributes = f.dwFileAttributes;
    item.modified = f.ftLastWriteTime;
    if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // An unchanged count after the call means that nothing lies below, so the folder needs its
      // own entry. When "a" holds only an empty "b", just "a/b/" is added.
      const size_t before = items->size();
      Collect(item.path, item.name + L'/', items);
      if (items->size() == before) {
        item.folder = true;
        item.name += L'/';
        items->push_back(item);
      }
    } else {
      items->push_back(item);
    }
  }
}

}  // namespace

std::vector<PayloadItem> CollectPayload(const std::wstring& folder, const std::wstring& zipName) {
  std::vector<PayloadItem> items;
  Collect(folder, zipName + L'/', &items);
  return items;
}

std::wstring CheckEntryName(const std::wstring& name, const std::wstring& zipName) {
  std::wstring expected = name;
  std::replace(expected.begin(), expected.end(), L'/', L'\\');
  // A folder's name ends in a slash, and the mapped path is expected without it.
  if (!expected.empty() && expected.back() == L'\\') expected.pop_back();
  std::wstring mapped;
  // The backslash is part of the comparison so that a top folder "AP1" does not accept
  // "AP10\x.dll".
  if (!MapEntryPath(name, &mapped) || mapped != expected || mapped.compare(0, zipName.size() + 1, zipName + L'\\') != 0) {
    return L"entry name would leave the top folder \"" + zipName + L"\": " + name;
  }
  return {};
}

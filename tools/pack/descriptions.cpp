/*
 * Reads and replaces the description variants in a program file's resources, and reads a
 * description's bytes back through the profile functions. Replacing is one resource update: it is
 * committed only after each given variant has been accepted, and otherwise discarded by its
 * handle's destructor. Since the profile functions read files rather than memory, the bytes go
 * through a temporary file that lives as long as its DescriptionFile object.
 */
#include "tools/pack/descriptions.h"

#include "common/unique_handle.h"
#include "tools/pack/profile_description.h"

std::wstring DescriptionResourceName() { return L"INI/" + std::to_wstring(IDR_DESCRIPTION); }

const DescriptionVariantName kDescriptionVariants[2] = {{kNeutralLanguage, L"neutral"},
                                                        {kLanguage1028, L"1028"}};

namespace {

// Closing a handle of this kind means giving up the update, so an early return leaves the program
// file unchanged. A commit has to take the handle out with release() first.
struct ResourceUpdateTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::EndUpdateResourceW(h, TRUE); }  // discards the changes
};
using UniqueResourceUpdate = UniqueHandle<ResourceUpdateTraits>;

std::wstring ErrorText(const wchar_t* what) {
  return std::wstring(what) + L" (error " + std::to_wstring(::GetLastError()) + L")";
}

}  // namespace

bool ReadDescriptionVariant(const std::wstring& program, LANGID language, std::string* bytes) {
  // Mapped as data, the program is not run and its imports are not loaded.
  UniqueModule module(::LoadLibraryExW(program.c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return false;
  const HRSRC found = ::FindResourceExW(module.get(), L"INI", MAKEINTRESOURCEW(IDR_DESCRIPTION), language);
  if (found == nullptr) return false;
  const HGLOBAL loaded = ::LoadResource(module.get(), found);
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr) return false;
  // The data belongs to the mapped module, which is unloaded on return, so it is copied out here.
  bytes->assign(static_cast<const char*>(data), ::SizeofResource(module.get(), found));
  return true;
}

std::wstring ReplaceDescriptions(const std::wstring& program, const std::string& neutral,
                                 const std::string& variant1028) {
  UniqueResourceUpdate update(::BeginUpdateResourceW(program.c_str(), FALSE));
  if (!update) return ErrorText(L"cannot open the program's resources for update");
  const struct {
    LANGID language;
    const std::string& bytes;
  } variants[] = {{kNeutralLanguage, neutral}, {kLanguage1028, variant1028}};
  for (const auto& v : variants) {
    // An empty text leaves that variant in the program as it was.
    if (v.bytes.empty()) continue;
    if (!::UpdateResourceW(update.get(), L"INI", MAKEINTRESOURCEW(IDR_DESCRIPTION), v.language,
                           const_cast<char*>(v.bytes.data()), static_cast<DWORD>(v.bytes.size()))) {
      return ErrorText(L"cannot replace a description variant");
    }
  }
  // release() keeps the destructor from ending the same update a second time.
  if (!::EndUpdateResourceW(update.release(), FALSE)) return ErrorText(L"cannot write the program's resources");
  return {};
}

DescriptionFile::DescriptionFile(const std::string& bytes) {
  wchar_t folder[MAX_PATH] = {};
  wchar_t file[MAX_PATH] = {};
  if (!::GetTempPathW(MAX_PATH, folder) || !::GetTempFileNameW(folder, L"tpk", 0, file)) return;
  // GetTempFileNameW has already created the file, so the path is kept before the write: the
  // destructor then deletes the file even when writing fails. If no name was obtained, the path
  // stays empty and nothing is deleted.
  path_ = file;
  // Opened without sharing; the handle closes at the end of the constructor, so the readers can
  // open the file afterwards.
  UniqueFile out(::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  ok_ = out && ::WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
}

DescriptionFile::~DescriptionFile() {
  if (!path_.empty()) ::DeleteFileW(path_.c_str());
}

StoredDescription ReadStoredDescription(const std::string& bytes) {
  StoredDescription stored;
  // Must outlive both readers below, as its destructor deletes the file they open by path.
  const DescriptionFile file(bytes);
  if (!file.ok()) return stored;
  stored.read = true;
  stored.sections = ProfileDescription(file.path()).Sections();
  stored.description = ReadDescription(file.path());
  stored.zipName = stored.description.zipName;
  return stored;
}

#include "tools/pack/payload_view.h"

#include <windows.h>

#include <array>

#include "common/unique_handle.h"
#include "container/file_stream.h"
#include "container/payload_trailer.h"
#include "container/zip_entry_path.h"
#include "container/zip_reader.h"

bool SameFileName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::vector<std::wstring> PathParts(const std::wstring& landing) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = landing.find(L'\\', start);
    parts.push_back(landing.substr(start, end == std::wstring::npos ? end : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return parts;
}

PayloadView ReadPayloadView(const std::wstring& program) {
  PayloadView view;
  UniqueFile file(::CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    view.openError = ::GetLastError();
    view.problem = L"the file cannot be opened";
    return view;
  }
  view.opened = true;
  FileSource source(file.get());
  std::array<unsigned char, kTrailerSize> trailer{};
  if (source.Size() >= kTrailerSize) source.ReadAt(source.Size() - kTrailerSize, trailer.data(), kTrailerSize);
  const int32_t offset = ParsePayloadOffset(trailer);
  if (offset <= 0 || source.Size() < kTrailerSize || uint64_t(offset) >= source.Size() - kTrailerSize) {
    view.problem = L"the trailer names no archive inside the file";
    return view;
  }
  SliceSource slice(source, uint64_t(offset), source.Size() - kTrailerSize - uint64_t(offset));
  ZipReader reader(slice);
  if (!reader.Open()) {
    view.problem = L"no readable ZIP archive at the offset the trailer names";
    return view;
  }
  view.readable = true;
  view.entryCount = reader.EntryCount();
  // The same decisions as the unpacking (container/zip_extract.cpp), entry by
  // entry in archive order.
  for (uint64_t i = 0; i < view.entryCount; ++i) {
    ZipEntry e;
    if (!reader.NextEntry(&e)) {
      view.stopReason = L"the archive's directory cannot be read from here on";
      view.unpackingFails = true;
      view.leftPacked = view.entryCount - i;
      break;
    }
    const std::wstring stored = DecodeEntryName(e.name, e.HasUtf8Name());
    PayloadEntry entry;
    entry.folder = e.IsFolder();
    entry.size = e.size;
    std::wstring reason;
    bool fails = false;
    if (!MapEntryPath(stored, &entry.landing)) {
      reason = L"its path climbs out of the Common Templates folder or has a part of dots and blanks";
    } else if (!entry.folder && entry.landing.empty()) {
      reason = L"a file entry that names no file";
    } else if (!entry.folder && e.IsEncrypted()) {
      reason = L"it is encrypted";
      fails = true;
    } else if (!entry.folder && e.method != kMethodStored && e.method != kMethodDeflate) {
      reason = L"its compression method " + std::to_wstring(e.method) + L" is neither stored nor deflate";
    }
    if (!reason.empty()) {
      view.stopEntry = stored;
      view.stopReason = reason;
      view.unpackingFails = fails;
      view.leftPacked = view.entryCount - i;
      break;
    }
    view.entries.push_back(std::move(entry));
  }
  return view;
}

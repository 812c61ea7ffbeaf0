/*
 * Loads a program as data, so none of its code runs, and hands the bytes of one resource to
 * ParseStubMethods. A failure at any step before that gives a default StubMethods.
 */
#include "tools/pack/stub_methods.h"

#include <windows.h>

#include "common/unique_handle.h"
#include "resources/resource.h"

StubMethods ReadStubMethods(const std::wstring& stub) {
  UniqueModule module(::LoadLibraryExW(stub.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) return {};
  const HRSRC found = ::FindResourceW(module.get(), MAKEINTRESOURCEW(IDR_DECODED_METHODS), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const HGLOBAL loaded = found != nullptr ? ::LoadResource(module.get(), found) : nullptr;
  const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  // The size is passed because resource data need not end in a null.
  return ParseStubMethods(std::string(static_cast<const char*>(data), ::SizeofResource(module.get(), found)));
}

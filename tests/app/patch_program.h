#pragma once
// A patch program for one test: a copy of the built program in a folder of
// its own (so its log lands there), with the description and payload the
// test needs, and the product's registration in the registry.

#include <string>

// Copies the built program to folder\name; returns the copy's path.
std::wstring CopyPatchProgram(const std::wstring& folder, const std::wstring& name = L"Patch.exe");
// Replaces the language-neutral description resource ("INI"/129).
bool PlantDescription(const std::wstring& program, const std::string& iniText);
// Appends a payload archive and its 16-byte trailer.
bool AppendPayload(const std::wstring& program, const std::string& zipBytes);

// The built-in neutral description, and the same asking the user ("?").
std::string NeutralDescription();
std::string AskPathDescription();

// The neutral description finds the product through App Paths in the 64-bit
// view; these set or remove that registration (both views are cleared).
bool RegisterProduct(const std::wstring& installFolder);
void UnregisterProduct();

std::wstring ReadIni(const std::wstring& file, const wchar_t* section, const wchar_t* key);

// The sample payload: AP1/QX-Folder/marker.txt.
std::string SamplePayload();

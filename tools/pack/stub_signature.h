#pragma once
// A stub program that already carries a code signature: the signature would
// no longer fit once the archive is appended, and signing the patch program
// afterwards would find a stale table in the middle of the file.

#include <string>

// Clears the Security entry of the program at `path` and cuts its certificate
// table off the end. Returns an empty text on success (and *dropped tells
// whether there was anything to drop), else what went wrong.
std::wstring DropSignature(const std::wstring& path, bool* dropped);

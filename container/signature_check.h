#pragma once
// Has Windows check a program file's code signature: WinVerifyTrust with
// WINTRUST_ACTION_GENERIC_VERIFY_V2, no user interface, no revocation
// checks and nothing fetched from the network; and reads the signer's name.
// wintrust.dll and crypt32.dll are loaded from the system folder only, and
// only for a file that carries a certificate table. What the answer means is
// container/signature_verdict.h's rule.

#include <windows.h>

#include <cstdint>
#include <string>

#include "container/signature_verdict.h"

// The file at `path`, held open for reading while Windows hashes it (others
// may read it meanwhile, not change, rename or delete it). An unsigned file
// is not handed to Windows. A file that cannot be opened reads as unsigned,
// with the error in `openError`.
SignatureCheck CheckFileSignature(const std::wstring& path);

// As CheckFileSignature, on `file` (opened for reading from `path`), which
// the caller holds: what it reads later through the same handle is what was
// checked. An invalid handle reads as a file that cannot be opened, with
// `openError`.
SignatureCheck CheckOpenFileSignature(HANDLE file, const std::wstring& path, uint32_t openError);

// The running program's own file. As CheckFileSignature, and the program's
// headers as Windows loaded them count too: a program that started with a
// Security entry does not match when its file cannot be opened, or when the
// file at its path now carries no certificate table (it is not the file
// that runs).
SignatureCheck CheckOwnProgramSignature(HANDLE file, const std::wstring& path, uint32_t openError);

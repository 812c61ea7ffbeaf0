#include "container/signature_check.h"

#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <vector>

#include "common/system_library.h"
#include "common/unique_handle.h"
#include "container/certificate_table.h"
#include "container/file_stream.h"
#include "container/last_error.h"
#include "container/payload_location.h"

namespace {

// Owners of what crypt32 hands out while the signer's name is read.
struct CertStoreTraits {
  using Type = HCERTSTORE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::CertCloseStore(h, 0); }
};
struct CryptMessageTraits {
  using Type = HCRYPTMSG;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::CryptMsgClose(h); }
};
struct CertificateTraits {
  using Type = PCCERT_CONTEXT;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr; }
  static void Close(Type h) { ::CertFreeCertificateContext(h); }
};

// wintrust.dll and crypt32.dll of the system folder, loaded before any call
// to them: the calls below are delay-loaded, and find these already loaded
// (the loader hands out a module of that name), whatever DLL search the
// process has (the pack tool restricts none).
struct SystemCryptography {
  UniqueModule wintrust = LoadSystemLibrary(L"wintrust.dll");
  UniqueModule crypt32 = LoadSystemLibrary(L"crypt32.dll");
  uint32_t error = wintrust && crypt32 ? 0 : LastErrorNotZero();
};

// WinVerifyTrust's answer for the open file. Whether the signer is trusted is
// not this check's question: nothing is fetched from the network to answer
// it, and no revocation is checked.
uint32_t VerifyTrust(const std::wstring& path, HANDLE file) {
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  fileInfo.hFile = file;  // the file held open is the one hashed
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_IGNORE;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  return static_cast<uint32_t>(::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data));
}

// The simple display name (usually the common name) of the certificate that
// the first signer names, as the signature carries it: read whether or not
// the signature matches the file, so that a mismatch can say whose
// signature it claims to be. Empty when it cannot be read.
std::wstring SignerName(const std::wstring& path) {
  UniqueHandle<CertStoreTraits> store;
  UniqueHandle<CryptMessageTraits> message;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, store.put(), message.put(),
                          nullptr)) {
    return {};
  }
  DWORD size = 0;
  if (!::CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) || size == 0) return {};
  std::vector<uint64_t> buffer((size + 7) / 8);  // aligned for CERT_INFO
  auto* info = reinterpret_cast<CERT_INFO*>(buffer.data());
  if (!::CryptMsgGetParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM, 0, info, &size)) return {};
  const UniqueHandle<CertificateTraits> certificate(
      ::CertGetSubjectCertificateFromStore(store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, info));
  if (!certificate) return {};
  wchar_t name[256] = {};
  ::CertGetNameStringW(certificate.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
  return name;
}

// Whether the headers at `image` (the program as Windows loaded it) hold a
// Security entry that is not cleared.
bool LoadedImageClaimsSignature(const unsigned char* image) {
  SecurityEntry entry;
  return image && ReadSecurityEntry(image, kHeaderBytes, &entry) && (entry.tableStart != 0 || entry.tableSize != 0);
}

}  // namespace

SignatureCheck CheckFileSignature(const std::wstring& path) {
  // Read sharing only, for as long as Windows hashes the file: it cannot be
  // written, renamed or deleted meanwhile.
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return CheckOpenFileSignature(file.get(), path, file ? 0 : LastErrorNotZero());
}

SignatureCheck CheckOpenFileSignature(HANDLE file, const std::wstring& path, uint32_t openError) {
  SignatureCheck check;
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    check.openError = openError != 0 ? openError : ERROR_INVALID_HANDLE;
    return check;
  }
  FileSource source(file);
  const PayloadLocation where = LocatePayload(source);
  unsigned char head[kCertificateHeaderSize] = {};
  const bool headRead = where.signedFile && source.ReadAt(where.security.tableStart, head, sizeof head);
  check.presence = SignaturePresenceOf(where, headRead ? head : nullptr);
  if (check.presence == SignaturePresence::kTable) {
    const SystemCryptography system;
    // A signature that cannot be checked counts as one that does not match.
    check.result = system.error != 0 ? system.error : VerifyTrust(path, file);
    if (system.error == 0 && SignatureWasRead(check.result)) check.signer = SignerName(path);
  }
  check.verdict = VerdictOf(check.presence, check.result);
  return check;
}

SignatureCheck CheckOwnProgramSignature(HANDLE file, const std::wstring& path, uint32_t openError) {
  SignatureCheck check = CheckOpenFileSignature(file, path, openError);
  if (check.presence != SignaturePresence::kNone ||
      !LoadedImageClaimsSignature(reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr)))) {
    return check;
  }
  // Started signed, but the file cannot be read, or reads as unsigned.
  check.presence = SignaturePresence::kDamagedEntry;
  check.result = check.openError;
  check.verdict = VerdictOf(check.presence, check.result);
  return check;
}

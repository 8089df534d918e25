// Authenticode through the system's trust provider (wintrust.dll) and its certificate library
// (crypt32.dll), both loaded from the system folder at run time and never imported, so that a
// DLL of the same name beside the installer is never the one asked.
#include "sys/Signature.h"

#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
#include <mssip.h>

#include <cstring>

#include <vector>

#include "sys/TrustLibrariesWin32.h"
#include "sys/WideWin32.h"

namespace sys {

namespace {

typedef LONG(WINAPI* VerifyTrustFn)(HWND, GUID*, LPVOID);
typedef CRYPT_PROVIDER_DATA*(WINAPI* ProviderDataFn)(HANDLE);
typedef CRYPT_PROVIDER_SGNR*(WINAPI* ProviderSignerFn)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
typedef BOOL(WINAPI* EncodeObjectFn)(DWORD, LPCSTR, const void*, DWORD, PCRYPT_ENCODE_PARA, void*,
                                     DWORD*);

struct TrustFunctions {
  VerifyTrustFn verifyTrust = nullptr;
  ProviderDataFn providerData = nullptr;
  ProviderSignerFn providerSigner = nullptr;
  EncodeObjectFn encodeObject = nullptr;
  bool Complete() const { return verifyTrust && providerData && providerSigner && encodeObject; }
};

// Filled by LoadWinTrust and LoadCrypt32: at the program's start-up, before any other thread
// runs, or at the first check where there was no such start-up.
TrustFunctions g_trust;

const TrustFunctions& Trust() {
  static const bool loaded =
      g_trust.Complete() || (LoadTrustHelpers().Complete() && LoadWinTrust().Complete() &&
                             LoadCrypt32().Complete());
  (void)loaded;
  return g_trust;
}

// SHA-256, SHA-384 and SHA-512: MD5 signatures are broken and SHA-1 ones open to collisions.
bool IsStrongDigest(const CRYPT_ALGORITHM_IDENTIFIER& algorithm) {
  static const char* const kStrong[] = {"2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.2",
                                        "2.16.840.1.101.3.4.2.3"};
  if (!algorithm.pszObjId) return false;
  for (const char* strong : kStrong) {
    if (std::strcmp(algorithm.pszObjId, strong) == 0) return true;
  }
  return false;
}

// Both digests of the signature: the one the signer signed with, and the one of the file's
// contents inside the signed data. A provider that gives either not at all counts as weak.
bool DigestsAreStrong(const CRYPT_PROVIDER_DATA* provider, const CRYPT_PROVIDER_SGNR* signer) {
  const SIP_INDIRECT_DATA* content =
      provider->pPDSip ? provider->pPDSip->psIndirectData : nullptr;
  return signer->psSigner && IsStrongDigest(signer->psSigner->HashAlgorithm) && content &&
         IsStrongDigest(content->DigestAlgorithm);
}

// The attributes outside what the signer signed: a countersignature, an RFC 3161 time stamp
// and a nested signature are what signing tools put there. Anything else is data the file
// carries unsigned, which a program could read and act on, so it fails the check.
bool UnsignedAttributesAreKnown(const CMSG_SIGNER_INFO& signer) {
  static const char* const kKnown[] = {"1.2.840.113549.1.9.6", "1.3.6.1.4.1.311.3.3.1",
                                       "1.3.6.1.4.1.311.2.4.1"};
  for (DWORD i = 0; i < signer.UnauthAttrs.cAttr; ++i) {
    const char* name = signer.UnauthAttrs.rgAttr[i].pszObjId;
    bool known = false;
    for (const char* one : kKnown) known = known || (name && std::strcmp(name, one) == 0);
    if (!known) return false;
  }
  return true;
}

// The DER SubjectPublicKeyInfo of the signer's own certificate (the first of its chain), as
// the trust provider decoded it from the verified signature; false when the signature's
// digests are weaker than SHA-256 or it carries an unsigned attribute of an unknown kind.
bool SignerKeyOf(HANDLE state, std::string* publicKeyDer) {
  const TrustFunctions& f = Trust();
  CRYPT_PROVIDER_DATA* provider = f.providerData(state);
  CRYPT_PROVIDER_SGNR* signer = provider ? f.providerSigner(provider, 0, FALSE, 0) : nullptr;
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain[0].pCert) return false;
  if (!DigestsAreStrong(provider, signer) || !UnsignedAttributesAreKnown(*signer->psSigner))
    return false;
  const CERT_PUBLIC_KEY_INFO& key = signer->pasCertChain[0].pCert->pCertInfo->SubjectPublicKeyInfo;
  DWORD size = 0;
  if (!f.encodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &key, 0, nullptr, nullptr, &size))
    return false;
  std::vector<char> der(size);
  if (!f.encodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &key, 0, nullptr, der.data(), &size))
    return false;
  publicKeyDer->assign(der.data(), size);
  return true;
}

}  // namespace

SystemLibrary LoadWinTrust() {
  SystemLibrary library("wintrust.dll");
  library.Take("WinVerifyTrust", g_trust.verifyTrust);
  library.Take("WTHelperProvDataFromStateData", g_trust.providerData);
  library.Take("WTHelperGetProvSignerFromChain", g_trust.providerSigner);
  return library;
}

SystemLibrary LoadCrypt32() {
  SystemLibrary library("crypt32.dll");
  library.Take("CryptEncodeObjectEx", g_trust.encodeObject);
  return library;
}

SystemLibrary LoadTrustHelpers() {
  // dbghelp before imagehlp, whose import of it then finds it loaded.
  static const char* const kHelpers[] = {"dbghelp.dll", "imagehlp.dll", "rsaenh.dll"};
  for (const char* name : kHelpers) {
    SystemLibrary library(name);
    if (!library.Complete()) return library;
  }
  return SystemLibrary(kHelpers[2]);
}

bool SignatureCheckAvailable() { return Trust().Complete(); }

bool SignerPublicKey(const FileHold& file, const std::string& path, std::string* publicKeyDer) {
  const TrustFunctions& f = Trust();
  if (!f.Complete() || !file.Held()) return false;
  const std::wstring widePath = Wide(path);
  WINTRUST_FILE_INFO fileInfo;
  ZeroMemory(&fileInfo, sizeof fileInfo);
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = widePath.c_str();
  // The provider reads the file through this handle, the one that holds it against writing.
  fileInfo.hFile = static_cast<HANDLE>(file.NativeHandle());
  WINTRUST_DATA data;
  ZeroMemory(&data, sizeof data);
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // The pinned key is what makes a publisher trusted; the installer asks no other server
  // (revocation lists) while it checks.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
  bool valid = f.verifyTrust(noWindow, &action, &data) == ERROR_SUCCESS &&
               SignerKeyOf(data.hWVTStateData, publicKeyDer);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  f.verifyTrust(noWindow, &action, &data);
  return valid;
}

}  // namespace sys

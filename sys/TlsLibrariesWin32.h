// The system's TLS (Schannel, reached through the security interface of secur32.dll) and the
// certificate-chain functions of crypt32.dll that check the server, taken at run time from the
// system folder, never from the program's folder: the program imports neither. Windows only.
#pragma once
#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <security.h>

#include "sys/SystemLibraryWin32.h"

namespace sys {

typedef BOOL(WINAPI* GetChainFn)(HCERTCHAINENGINE, PCCERT_CONTEXT, LPFILETIME, HCERTSTORE,
                                 PCERT_CHAIN_PARA, DWORD, LPVOID, PCCERT_CHAIN_CONTEXT*);
typedef BOOL(WINAPI* VerifyChainPolicyFn)(LPCSTR, PCCERT_CHAIN_CONTEXT, PCERT_CHAIN_POLICY_PARA,
                                          PCERT_CHAIN_POLICY_STATUS);
typedef VOID(WINAPI* FreeChainFn)(PCCERT_CHAIN_CONTEXT);
typedef BOOL(WINAPI* FreeCertificateFn)(PCCERT_CONTEXT);
typedef PCERT_EXTENSION(WINAPI* FindExtensionFn)(LPCSTR, DWORD, CERT_EXTENSION*);
typedef BOOL(WINAPI* DecodeObjectFn)(DWORD, LPCSTR, const BYTE*, DWORD, DWORD, PCRYPT_DECODE_PARA,
                                     void*, DWORD*);
typedef DWORD(WINAPI* PublicKeyLengthFn)(DWORD, PCERT_PUBLIC_KEY_INFO);

struct TlsFunctions {
  // The security interface's own table: credentials, contexts, messages.
  PSecurityFunctionTableW sspi = nullptr;
  GetChainFn getChain = nullptr;
  VerifyChainPolicyFn verifyChainPolicy = nullptr;
  FreeChainFn freeChain = nullptr;
  FreeCertificateFn freeCertificate = nullptr;
  FindExtensionFn findExtension = nullptr;
  DecodeObjectFn decodeObject = nullptr;
  PublicKeyLengthFn publicKeyLength = nullptr;
  bool Complete() const {
    return sspi && getChain && verifyChainPolicy && freeChain && freeCertificate &&
           findExtension && decodeObject && publicKeyLength;
  }
};

// The functions, loaded at the first call (by whichever thread makes it); Complete() is false
// when a library or a function is missing, and then no TLS is available.
const TlsFunctions& Tls();

}  // namespace sys

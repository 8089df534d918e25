#include "sys/TlsLibrariesWin32.h"

namespace sys {
namespace {

typedef PSecurityFunctionTableW(SEC_ENTRY* InitSecurityInterfaceFn)();

TlsFunctions Load() {
  TlsFunctions f;
  // The security packages (Schannel and the others the security interface sets up beside it)
  // and the network-retrieval library of the chain check are DLLs that the system loads by
  // bare name; loaded from the system folder first, they are found already in the process and
  // never taken from the program's folder. A system that builds one into another has no such
  // DLL, which is no fault.
  static const char* const kLoadedByName[] = {"schannel.dll", "kerberos.dll", "msv1_0.dll",
                                              "cryptnet.dll"};
  for (const char* name : kLoadedByName) LoadSystemLibrary(name);
  SystemLibrary secur32("secur32.dll");
  InitSecurityInterfaceFn initSecurity = nullptr;
  secur32.Take("InitSecurityInterfaceW", initSecurity);
  if (initSecurity) f.sspi = initSecurity();
  SystemLibrary crypt32("crypt32.dll");
  crypt32.Take("CertGetCertificateChain", f.getChain);
  crypt32.Take("CertVerifyCertificateChainPolicy", f.verifyChainPolicy);
  crypt32.Take("CertFreeCertificateChain", f.freeChain);
  crypt32.Take("CertFreeCertificateContext", f.freeCertificate);
  crypt32.Take("CertFindExtension", f.findExtension);
  crypt32.Take("CryptDecodeObjectEx", f.decodeObject);
  crypt32.Take("CertGetPublicKeyLength", f.publicKeyLength);
  // A table without the calls the session makes counts as none.
  const PSecurityFunctionTableW t = f.sspi;
  if (t && !(t->AcquireCredentialsHandleW && t->FreeCredentialsHandle &&
             t->InitializeSecurityContextW && t->DeleteSecurityContext &&
             t->QueryContextAttributesW && t->FreeContextBuffer && t->EncryptMessage &&
             t->DecryptMessage && t->ApplyControlToken)) {
    f.sspi = nullptr;
  }
  return f;
}

}  // namespace

const TlsFunctions& Tls() {
  static const TlsFunctions functions = Load();
  return functions;
}

}  // namespace sys

// Windows Sockets first: it must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "sys/ServerChainWin32.h"

#include <cstring>

namespace sys {
namespace {

// Named here: wininet.h, which declares it for the same policy, is no header of ours.
const DWORD kPolicyIgnoresRevocation = 0x00000080;
// Chain statuses that say only that nothing about revocation was known offline.
const DWORD kRevocationUnknown =
    CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
// The chain status of a certificate outside its dates by the local clock.
const DWORD kOutOfDates = CERT_TRUST_IS_NOT_TIME_VALID;
// Named here: winhttp.h and wininet.h, which declare it, are no headers of ours.
const DWORD kPolicyIgnoresDates = 0x00002000;

// Signatures made with a hash that can be forged (SHA-1, MD5, MD2), by object identifier.
const char* const kWeakSignatures[] = {
    "1.2.840.113549.1.1.2",  // MD2 with RSA
    "1.2.840.113549.1.1.4",  // MD5 with RSA
    "1.2.840.113549.1.1.5",  // SHA-1 with RSA
    "1.3.14.3.2.3",          // MD5 with RSA, the older identifier
    "1.3.14.3.2.29",         // SHA-1 with RSA, the older identifier
    "1.3.14.3.2.27",         // DSA with SHA-1, the older identifier
    "1.2.840.10040.4.3",     // DSA with SHA-1
    "1.2.840.10045.4.1",     // ECDSA with SHA-1
};
const char kRsaKey[] = "1.2.840.113549.1.1.1";
const char kRsaPssKey[] = "1.2.840.113549.1.1.10";
const char kEcKey[] = "1.2.840.10045.2.1";
const DWORD kMinRsaBits = 2048;
const DWORD kMinEcBits = 256;

PCCERT_CHAIN_CONTEXT BuildChain(const TlsFunctions& f, PCCERT_CONTEXT certificate) {
  static char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {serverAuth};
  CERT_CHAIN_PARA para;
  ZeroMemory(&para, sizeof para);
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  // Missing intermediates and revocation lists are not fetched: the check asks no other server.
  const DWORD flags = CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                      CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY | CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!f.getChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, flags, nullptr,
                  &chain)) {
    return nullptr;
  }
  return chain;
}

// The bytes of an address literal (4 for IPv4, 16 for IPv6); empty for a name.
std::string AddressBytes(const std::wstring& host) {
  std::wstring text = host;  // the parser wants a string it may write
  sockaddr_storage address;
  int length = sizeof address;
  sockaddr* any = reinterpret_cast<sockaddr*>(&address);
  if (WSAStringToAddressW(&text[0], AF_INET, nullptr, any, &length) == 0) {
    const in_addr& v4 = reinterpret_cast<sockaddr_in*>(any)->sin_addr;
    return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
  }
  text = host;
  length = sizeof address;
  if (WSAStringToAddressW(&text[0], AF_INET6, nullptr, any, &length) == 0) {
    const in6_addr& v6 = reinterpret_cast<sockaddr_in6*>(any)->sin6_addr;
    return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
  }
  return std::string();
}

// An address is named by an IP address among the certificate's alternative names, which the
// SSL policy does not look at everywhere.
bool NamesAddress(const TlsFunctions& f, PCCERT_CONTEXT certificate, const std::string& address) {
  const CERT_INFO* info = certificate->pCertInfo;
  PCERT_EXTENSION names =
      f.findExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  CERT_ALT_NAME_INFO* decoded = nullptr;
  DWORD size = 0;
  if (!names || !f.decodeObject(X509_ASN_ENCODING, X509_ALTERNATE_NAME, names->Value.pbData,
                                names->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded,
                                &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < decoded->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = decoded->rgAltEntry[i];
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
            entry.IPAddress.cbData == address.size() &&
            std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
  }
  LocalFree(decoded);
  return found;
}

// The host name, through the SSL policy (none given: the chain for a server alone). Revocation
// is left out of it: a status that is merely unknown must not hide a wrong name, and the
// chain's own status has told a known revocation. With ignoreDates, certificates outside their
// dates pass, so that the rest is checked all the same.
bool PolicyPasses(const TlsFunctions& f, PCCERT_CHAIN_CONTEXT chain, const wchar_t* hostName,
                  bool ignoreDates) {
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
  ZeroMemory(&ssl, sizeof ssl);
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = kPolicyIgnoresRevocation | (ignoreDates ? kPolicyIgnoresDates : 0);
  ssl.pwszServerName = const_cast<wchar_t*>(hostName);
  CERT_CHAIN_POLICY_PARA policy;
  ZeroMemory(&policy, sizeof policy);
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS |
                   (ignoreDates ? CERT_CHAIN_POLICY_IGNORE_NOT_TIME_VALID_FLAG : 0);
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status;
  ZeroMemory(&status, sizeof status);
  status.cbSize = sizeof status;
  return f.verifyChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
         status.dwError == 0;
}

// A public key of at least 2048 bits RSA or 256 bits EC; any other kind is refused.
bool StrongKey(const TlsFunctions& f, CERT_PUBLIC_KEY_INFO* key) {
  const char* kind = key->Algorithm.pszObjId;
  if (!kind) return false;
  if (std::strcmp(kind, kRsaKey) == 0 || std::strcmp(kind, kRsaPssKey) == 0)
    return f.publicKeyLength(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, key) >= kMinRsaBits;
  if (std::strcmp(kind, kEcKey) != 0) return false;
  // The size of the curve, from its point: 04 X Y uncompressed, 02 or 03 X compressed.
  const CRYPT_BIT_BLOB& point = key->PublicKey;
  if (point.cbData < 2) return false;
  DWORD coordinate = point.pbData[0] == 4 ? (point.cbData - 1) / 2 : point.cbData - 1;
  return coordinate * 8 >= kMinEcBits;
}

bool WeakSignature(const char* algorithm) {
  if (!algorithm) return true;
  for (const char* weak : kWeakSignatures) {
    if (std::strcmp(algorithm, weak) == 0) return true;
  }
  return false;
}

// Every certificate of the chain has a strong key and, but for a root's signature of itself
// (which proves nothing: the root is trusted as it stands), a strong signature.
bool StrongChain(const TlsFunctions& f, PCCERT_CHAIN_CONTEXT chain) {
  if (chain->cChain == 0) return false;
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  for (DWORD i = 0; i < simple->cElement; ++i) {
    const CERT_CHAIN_ELEMENT* element = simple->rgpElement[i];
    CERT_INFO* info = element->pCertContext->pCertInfo;
    if (!StrongKey(f, &info->SubjectPublicKeyInfo)) return false;
    bool selfSigned = (element->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) != 0;
    if (!selfSigned && WeakSignature(info->SignatureAlgorithm.pszObjId)) return false;
  }
  return true;
}

}  // namespace

ChainVerdict CheckServerChain(const TlsFunctions& f, PCCERT_CONTEXT certificate,
                              const std::wstring& hostName) {
  PCCERT_CHAIN_CONTEXT chain = BuildChain(f, certificate);
  if (!chain) return ChainVerdict::Untrusted;
  // Every fault of the chain itself (no trusted root, an issuer missing, out of its dates, not
  // for servers, revoked) is in its status; the policy alone does not tell them all everywhere.
  const DWORD faults = chain->TrustStatus.dwErrorStatus & ~kRevocationUnknown;
  const bool datesOnly = faults != 0 && (faults & ~kOutOfDates) == 0;
  const std::string address = AddressBytes(hostName);
  const bool named = address.empty() ? PolicyPasses(f, chain, hostName.c_str(), datesOnly)
                                     : PolicyPasses(f, chain, nullptr, datesOnly) &&
                                           NamesAddress(f, certificate, address);
  ChainVerdict verdict = ChainVerdict::Untrusted;
  if (named && (faults == 0 || datesOnly) && StrongChain(f, chain))
    verdict = faults == 0 ? ChainVerdict::Trusted : ChainVerdict::OutOfDates;
  f.freeChain(chain);
  return verdict;
}

}  // namespace sys

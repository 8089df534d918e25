// The check of a TLS server's certificate: its chain up to a root the system trusts, valid
// today, issued for server authentication and naming the host, and strong enough: keys of at
// least 2048 bits RSA or 256 bits EC, and no signature made with SHA-1 or MD5. Windows only.
#pragma once
#include <string>

#include "sys/TlsLibrariesWin32.h"

namespace sys {

enum class ChainVerdict {
  Trusted,
  Untrusted,
  // Refused for the dates of its certificates alone: the chain, its strength and the name are
  // right. The likely cause is the computer's clock.
  OutOfDates,
};

// certificate: the server's own, as the handshake gave it (its store holds the intermediate
// certificates the server sent). Revocation is taken from what the system has cached alone, and
// no other server is asked for anything; a status that is merely unknown there is no refusal,
// a certificate known to be revoked is.
ChainVerdict CheckServerChain(const TlsFunctions& f, PCCERT_CONTEXT certificate,
                              const std::wstring& hostName);

}  // namespace sys

// The check of a TLS server's certificate: its chain up to a root the system trusts, valid
// today, issued for server authentication and naming the host. Windows only.
#pragma once
#include <string>

#include "sys/TlsLibrariesWin32.h"

namespace sys {

// certificate: the server's own, as the handshake gave it (its store holds the intermediate
// certificates the server sent). Revocation is taken from what the system has cached alone, and
// no other server is asked for anything; a status that is merely unknown there is no refusal,
// a certificate known to be revoked is.
bool ServerChainTrusted(const TlsFunctions& f, PCCERT_CONTEXT certificate,
                        const std::wstring& hostName);

}  // namespace sys

// Where the requests for one file go: the server, the file on it, and the proxy tunnel to pass
// through, if any. The downloader makes one for each file and every segment carries a copy, so
// a new way of reaching the server joins here rather than in every signature on the way.
#pragma once
#include <cstdint>
#include <string>

#include "download/ConnectionStop.h"
#include "sys/Tls.h"

struct RequestTarget {
  std::string Host;
  int32_t Port = 80;
  // An https URL: every connection to the server runs TLS (sys/Tls.h) once it is open. A
  // target that has it never loses it (no redirect or retry goes back to plain HTTP).
  bool UseTls = false;
  std::string FolderUrl;  // UTF-8, up to and including the last "/"
  std::string FileName;   // UTF-8
  // The tunnel (CONNECT) through a proxy, used only while UseProxy is non-zero.
  std::string ProxyHost;
  int32_t ProxyPort = 0;
  int32_t UseProxy = 0;
};

// How long a TLS handshake may take once the connection is open.
const unsigned kTlsHandshakeLimitMs = 10000;

// A connection to the target: through the proxy's tunnel when it has one, else straight to the
// server, listed under stop when given (see OpenConnection), with TLS over it when the target
// has UseTls. -1 when none could be made; tlsResult, when given, then tells whether the
// handshake was what failed (sys::TlsOk when it was not, or was not tried).
int OpenTargetConnection(const RequestTarget& target, StopFlag* stop,
                         sys::TlsResult* tlsResult = nullptr);
// True for a handshake fault that says the server cannot be trusted (its certificate, or a
// handshake nothing safe can come of): a fault of the content, not of the line.
bool TlsRefusal(sys::TlsResult result);

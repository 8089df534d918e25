// Where the requests for one file go: the server, the file on it, and the proxy to pass
// through, if any. The downloader makes one for each file and every segment carries a copy, so
// a new way of reaching the server joins here rather than in every signature on the way.
#pragma once
#include <cstdint>
#include <string>

#include "download/route/ConnectionStop.h"
#include "download/route/ProxyRoute.h"
#include "sys/Tls.h"

struct RequestTarget {
  std::string Host;  // as the URL writes it, without the port (an IPv6 literal in brackets)
  int32_t Port = 80;
  // The URL writes its port ("h:8080"): the Host line names it as well.
  bool PortInUrl = false;
  // An https URL: every connection to the server runs TLS (sys/Tls.h) once it is open. A
  // target that has it never loses it (no redirect or retry goes back to plain HTTP).
  bool UseTls = false;
  std::string FolderUrl;  // UTF-8, up to and including the last "/"
  std::string FileName;   // UTF-8
  // The proxy chosen for the file's URL, once for the whole file. Plain HTTP goes to it with
  // the same request (its line carries the absolute URL); TLS goes through its tunnel.
  ProxyRoute Proxy;
};

// How long a TLS handshake may take once the connection is open.
const unsigned kTlsHandshakeLimitMs = 10000;
// The value of the request's Host line: the host, and the port when the URL writes one.
std::string HostLine(const RequestTarget& target);
// The URL the target's requests ask for (folder and file), as the request line carries it.
std::string TargetUrl(const RequestTarget& target);

// What stood in the way when no connection could be made through the proxy.
enum ProxyFault : int32_t {
  ProxyFaultNone = 0,
  ProxyFaultUnreachable = 1,   // no connection to the proxy itself
  ProxyFaultAuthRequired = 2,  // the proxy answered 407: it wants a password
};
const int kProxyAuthRequiredStatus = 407;

// What stood in the way when no connection to the target could be made.
struct ConnectFault {
  ProxyFault Proxy = ProxyFaultNone;  // the proxy was the cause
  sys::TlsResult Tls = sys::TlsOk;    // the TLS handshake failed (TlsOk when it did not, or
                                      // was not tried, or a stop cut it short)
};

// A connection to the target: to its proxy when it has one (through the proxy's tunnel for
// TLS), else straight to the server, listed under stop when given (see OpenConnection), with
// TLS to the server over it when the target has UseTls. -1 when none could be made; fault,
// when given, then says whether the proxy or the handshake was the cause.
int OpenTargetConnection(const RequestTarget& target, StopFlag* stop,
                         ConnectFault* fault = nullptr);
// True for a handshake fault that says the server cannot be trusted (its certificate, or a
// handshake nothing safe can come of): a fault of the content, not of the line.
bool TlsRefusal(sys::TlsResult result);

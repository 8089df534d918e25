// Where the requests for one file go: the server, the file on it, and the proxy to pass
// through, if any. The downloader makes one for each file and every segment carries a copy, so
// a new way of reaching the server joins here rather than in every signature on the way.
#pragma once
#include <cstdint>
#include <string>

#include "download/http/Url.h"
#include "download/route/ConnectionStop.h"
#include "download/route/ProxyRoute.h"
#include "sys/Tls.h"

struct RequestTarget {
  // The file's URL: its server (an https URL's connections run TLS, and a target that has it
  // never loses it: no redirect or retry goes back to plain HTTP), folder and name (UTF-8).
  Url Address;
  // The proxy chosen for the file's URL, once for the whole file. Plain HTTP goes to it with
  // the same request (its line carries the absolute URL); TLS goes through its tunnel.
  ProxyRoute Proxy;
};

// How long a TLS handshake may take once the connection is open.
const unsigned kTlsHandshakeLimitMs = 10000;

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
// TLS), else straight to the server, made under stop when given (ConnectionStop.h), with TLS
// to the server over it for an https URL. -1 when none could be made; fault,
// when given, then says whether the proxy or the handshake was the cause.
int OpenTargetConnection(const RequestTarget& target, StopFlag* stop,
                         ConnectFault* fault = nullptr);
// True for a handshake fault that says the server cannot be trusted (its certificate, or a
// handshake nothing safe can come of): a fault of the content, not of the line.
bool TlsRefusal(sys::TlsResult result);

// Where the requests for one file go: the server, the file on it, and the proxy to pass
// through, if any. The downloader makes one for each file and every segment carries a copy, so
// a new way of reaching the server joins here rather than in every signature on the way.
#pragma once
#include <cstdint>
#include <string>

#include "download/base/Fault.h"
#include "download/base/Url.h"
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
  // The settings Proxy was chosen under, for a redirect to another server (ChooseRouteAgain).
  sys::ProxySettings ChosenUnder;
};

// A redirect from one target to another server (another host, port or scheme) takes the proxy
// its settings give for that server: its bypass list and script are asked again. To the same
// server the route stays as it was.
void ChooseRouteAgain(const RequestTarget& from, RequestTarget* to);

// How long a TLS handshake may take once the connection is open.
const unsigned kTlsHandshakeLimitMs = 10000;

// A connection to the target: to its proxy when it has one (through the proxy's tunnel for
// TLS), else straight to the server, made under stop when given (ConnectionStop.h), with TLS
// to the server over it for an https URL. -1 when none could be made; outcome, when given,
// then says why: Fault::ProxyUnreachable or Fault::ProxyAuthRequired when the proxy stood in
// the way, Fault::Untrusted when the handshake refused the server (Fault::UntrustedDates when
// only for its certificate's dates), else Fault::NoConnection (Fault::None after a stop,
// which says nothing about the server).
int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, Outcome* outcome = nullptr);
// What the proxy's own reply of this status says (a refused tunnel, or the reply to a request
// through it): Fault::ProxyAuthRequired for 407, since no password is ever sent; Fault::None
// for any other status.
Fault ProxyAnswerFault(int status);

// Where the requests for one file go: the server, the file on it, and the proxy to pass
// through, if any. The downloader makes one for each file and every segment carries a copy, so
// a new way of reaching the server joins here rather than in every signature on the way.
#pragma once
#include <cstdint>
#include <string>

#include "download/Fault.h"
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
  // The settings Proxy was chosen under, for a redirect to another server (ChooseRouteAgain).
  sys::ProxySettings ChosenUnder;
};

// A redirect from one target to another server (another host, port or scheme) takes the proxy
// its settings give for that server: its bypass list and script are asked again. To the same
// server the route stays as it was.
void ChooseRouteAgain(const RequestTarget& from, RequestTarget* to);

// How long a TLS handshake may take once the connection is open.
const unsigned kTlsHandshakeLimitMs = 10000;
// The value of the request's Host line: the host, and the port when the URL writes one.
std::string HostLine(const RequestTarget& target);
// The URL the target's requests ask for (folder and file), as the request line carries it.
std::string TargetUrl(const RequestTarget& target);

// A connection to the target: to its proxy when it has one (through the proxy's tunnel for
// TLS), else straight to the server, listed under stop when given (see OpenConnection), with
// TLS to the server over it when the target has UseTls. -1 when none could be made; outcome,
// when given, then says why: Fault::ProxyUnreachable or Fault::ProxyAuthRequired when the
// proxy stood in the way, Fault::Untrusted when the handshake refused the server
// (Fault::UntrustedDates when only for its certificate's dates), else Fault::NoConnection
// (Fault::None after a stop, which says nothing about the server).
int OpenTargetConnection(const RequestTarget& target, StopFlag* stop, Outcome* outcome = nullptr);
// What the proxy's own reply of this status says (a refused tunnel, or the reply to a request
// through it): Fault::ProxyAuthRequired for 407, since no password is ever sent; Fault::None
// for any other status.
Fault ProxyAnswerFault(int status);
// True for a handshake fault that says the server cannot be trusted (its certificate, or a
// handshake nothing safe can come of): a fault of the content, not of the line.
bool TlsRefusal(sys::TlsResult result);

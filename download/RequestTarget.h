// Where the requests for one file go: the server, the file on it, and the proxy to pass
// through, if any. The downloader makes one for each file and every segment carries a copy, so
// a new way of reaching the server joins here rather than in every signature on the way.
#pragma once
#include <cstdint>
#include <string>

#include "download/ConnectionStop.h"
#include "download/ProxyRoute.h"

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

// A connection to the target: to its proxy when it has one (through the proxy's tunnel for
// TLS), else straight to the server, listed under stop when given (see OpenConnection). -1
// when none could be made; proxyFault, when given, then says whether the proxy was the cause.
int OpenTargetConnection(const RequestTarget& target, StopFlag* stop,
                         ProxyFault* proxyFault = nullptr);

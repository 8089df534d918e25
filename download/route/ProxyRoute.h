// Where the connections for one URL go: to the server itself, or to a proxy. The settings come
// from the system (sys/Proxy.h) or the fetch driver; the parsing of their texts and the bypass
// rules are here, the same on every platform.
#pragma once
#include <string>

#include "sys/Proxy.h"

struct ProxyRoute {
  bool Used = false;
  std::string Host;  // as a URL writes it: an IPv6 literal in brackets
  int Port = 0;
};

// A proxy's address: "host:port", "host" (port 80), "[v6]:port", with an optional
// "scheme://" before it and "/" after it; a "user:password@" part is dropped (proxy
// authentication is not offered). False for anything else, a port outside 1..65535 included.
bool ParseProxyAddress(const std::string& text, ProxyRoute* route);

// The proxy that a list gives for scheme ("http", "https"). The list is written as the system
// writes it, entries separated by ";" or spaces: "host:port" for every scheme,
// "http=host:port;https=host2:port2" per scheme, or a configuration script's answer
// "PROXY host:port; DIRECT". The first entry that applies decides; "DIRECT" there, or no entry
// for the scheme, gives a route that is not Used. SOCKS entries are passed over.
ProxyRoute ProxyForScheme(const std::string& list, const std::string& scheme);

// Windows' bypass list: entries separated by ";" (or "," or spaces), each a host name or
// address with "*" standing for any run of characters ("*.example.com", "10.*"), optionally
// with "scheme://" before and ":port" after it; "<local>" is every host name without a dot.
// Letter case is ignored.
bool BypassListMatches(const std::string& list, const std::string& host, int port);

// The Unix environment's no_proxy: entries separated by "," or spaces, each a domain that
// matches itself and every name below it (a leading "." or "*." is the same), or "*" for all.
bool NoProxyMatches(const std::string& list, const std::string& host);

// The route for url under the manual settings alone (proxy, bypass list, no_proxy).
ProxyRoute ManualRoute(const sys::ProxySettings& settings, const std::string& url);

// The route for url as the system would choose it: an automatic configuration first, when the
// settings name one (its "DIRECT" goes direct); when it cannot be run, does not answer in time
// or stop is raised while it is asked, the manual settings.
ProxyRoute ProxyRouteFor(const sys::ProxySettings& settings, const std::string& url,
                         const std::atomic<int32_t>* stop = nullptr);

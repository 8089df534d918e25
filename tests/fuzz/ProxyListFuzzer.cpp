// The proxy settings' texts on arbitrary input: a proxy list and a host, apart at the first
// line break. Whatever the list says, a proxy it gives has a host and a port of 1 to 65535, a
// bypass list or no_proxy of "*" takes every host, and nothing else may crash or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/route/ProxyRoute.h"

namespace {

void Fail(const char* what, const std::string& list, const std::string& host) {
  fprintf(stderr, "%s: list [%s], host [%s]\n", what, list.c_str(), host.c_str());
  std::abort();
}

void CheckRoute(const ProxyRoute& route, const std::string& list, const std::string& host) {
  if (!route.Used) return;
  if (route.Host.empty()) Fail("a proxy without a host", list, host);
  if (route.Port < 1 || route.Port > 65535) Fail("a proxy port out of range", list, host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find('\n');
  std::string list = text.substr(0, cut);
  std::string host = cut == std::string::npos ? std::string("example.com") : text.substr(cut + 1);
  int port = int(size % 65536);

  ProxyRoute address;
  if (ParseProxyAddress(list, &address)) {
    if (!address.Used) Fail("an address parsed but not used", list, host);
    CheckRoute(address, list, host);
  }
  for (const char* scheme : {"http", "https"}) CheckRoute(ProxyForScheme(list, scheme), list, host);
  BypassListMatches(list, host, port);
  NoProxyMatches(list, host);
  if (!host.empty() && !BypassListMatches("*", host, port)) Fail("* bypasses not", "*", host);
  if (!host.empty() && !NoProxyMatches("*", host)) Fail("no_proxy * takes not", "*", host);
  sys::ProxySettings settings;
  settings.Proxy = list;
  settings.Bypass = host;
  CheckRoute(ManualRoute(settings, "http://" + host + "/download/a.exe"), list, host);
  return 0;
}

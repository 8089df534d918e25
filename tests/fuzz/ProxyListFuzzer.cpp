// The proxy lists and the bypass lists on arbitrary text: a proxy taken from a list is one address
// (no separator, no user part) that reads back the same, a host is bypassed by a list that names
// it, letter case never changes a match, and "*" in no_proxy matches every host.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/route/ProxyRoute.h"

namespace {

void Require(bool condition, const char* what, const std::string& input) {
  if (!condition) {
    fprintf(stderr, "proxy lists broke \"%s\" for [%s]\n", what, input.c_str());
    std::abort();
  }
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A host name a list can write as it is: letters, digits, dots and dashes, from a letter or
// digit on (a leading dot would make the entry a domain's suffix).
bool PlainName(const std::string& host) {
  if (host.empty() || !std::isalnum(static_cast<unsigned char>(host[0]))) return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  // The first line is the list, the second the host asked about.
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string list = input.substr(0, newline);
  std::string host = newline == std::string::npos ? "packages.example" : input.substr(newline + 1);
  int port = 80 + int(size % 1000);

  for (const char* scheme : {"http", "https"}) {
    ProxyRoute route = ProxyForScheme(list, scheme);
    if (!route.Used) continue;
    Require(!route.Host.empty() && route.Host != "[]", "a proxy has a host", input);
    Require(route.Port >= 1 && route.Port <= 65535, "a proxy's port within 1 to 65535", input);
    Require(route.Host.find_first_of("; \t\r\n@") == std::string::npos,
            "a proxy's host holds no separator and no user part", input);
    // A host that holds "://" (after an earlier one) cannot be written without a scheme.
    if (route.Host.find("://") != std::string::npos) continue;
    ProxyRoute again;
    Require(ParseProxyAddress(route.Host + ":" + std::to_string(route.Port), &again) &&
                again.Host == route.Host && again.Port == route.Port,
            "the proxy's address reads back the same", input);
  }
  ProxyRoute address;
  if (ParseProxyAddress(list, &address))
    Require(address.Used && address.Port >= 1 && address.Port <= 65535, "an address", input);

  bool bypassed = BypassListMatches(list, host, port);
  Require(BypassListMatches(list, Upper(host), port) == bypassed, "bypass ignores case", input);
  bool direct = NoProxyMatches(list, host);
  Require(NoProxyMatches(list, Upper(host)) == direct, "no_proxy ignores case", input);
  Require(NoProxyMatches(list + ",*", host), "\"*\" matches every host", input);
  if (PlainName(host)) {
    Require(BypassListMatches(list + ";" + host, host, port), "a listed host is bypassed", input);
    Require(NoProxyMatches(list + "," + host, host), "a listed host goes direct", input);
  }
  return 0;
}

// The proxy settings' texts: which proxy a list gives each scheme, which hosts the bypass list
// and no_proxy send direct, and the route that both make for a URL.
#include <gtest/gtest.h>

#include "download/route/ProxyRoute.h"

namespace {

std::string Written(const ProxyRoute& route) {
  return route.Used ? route.Host + ":" + std::to_string(route.Port) : "direct";
}

TEST(ProxyRoute, ProxyForEachScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* route;
  };
  const Case cases[] = {
      {"", "http", "direct"},
      {"proxy.lan:3128", "http", "proxy.lan:3128"},
      {"proxy.lan:3128", "https", "proxy.lan:3128"},
      {"proxy.lan", "http", "proxy.lan:80"},
      {"http://proxy.lan:8080/", "http", "proxy.lan:8080"},
      {"user:secret@proxy.lan:8080", "http", "proxy.lan:8080"},
      {"[::1]:8080", "http", "[::1]:8080"},
      {"http=h:1;https=h2:2", "http", "h:1"},
      {"http=h:1;https=h2:2", "https", "h2:2"},
      {"HTTPS=h2:2 HTTP=h:1", "http", "h:1"},
      {"https=h2:2", "http", "direct"},
      {"ftp=f:21;socks=s:1080", "http", "direct"},
      {"ftp=f:21;other:8", "http", "other:8"},
      // A configuration script's answer: the first entry that can be used decides.
      {"PROXY a:1; PROXY b:2", "http", "a:1"},
      {"DIRECT", "http", "direct"},
      {"DIRECT; PROXY a:1", "http", "direct"},
      {"SOCKS s:1080; PROXY a:1", "http", "a:1"},
      {"a:1;b:2", "http", "a:1"},
      // Unusable entries are passed over, never half taken.
      {"h:0;h:99999;h:x;good:7", "http", "good:7"},
      {"PROXY", "http", "direct"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.route, Written(ProxyForScheme(c.list, c.scheme))) << c.list << " / " << c.scheme;
}

TEST(ProxyRoute, BypassList) {
  struct Case {
    const char* list;
    const char* host;
    int port;
    bool direct;
  };
  const Case cases[] = {
      {"<local>", "packages", 80, true},
      {"<local>", "packages.example.com", 80, false},
      {"<local>", "127.0.0.1", 80, false},
      {"*.example.com", "cdn.example.com", 80, true},
      {"*.example.com", "CDN.Example.COM", 80, true},
      {"*.example.com", "example.com", 80, false},
      {"*.example.com", "example.com.evil.net", 80, false},
      {"10.*", "10.1.2.3", 80, true},
      {"10.*", "110.1.2.3", 80, false},
      {"a.lan; b.lan ,c.lan", "b.lan", 80, true},
      {"a.lan;<local>", "files", 80, true},
      {"http://files.lan", "files.lan", 80, true},
      {"files.lan:8080", "files.lan", 80, false},
      {"files.lan:8080", "files.lan", 8080, true},
      {"*", "anything.at.all", 80, true},
      {"", "packages", 80, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.direct, BypassListMatches(c.list, c.host, c.port)) << c.list << " / " << c.host;
}

TEST(ProxyRoute, NoProxy) {
  struct Case {
    const char* list;
    const char* host;
    bool direct;
  };
  const Case cases[] = {
      {"example.com", "example.com", true},
      {"example.com", "cdn.example.com", true},
      {".example.com", "cdn.example.com", true},
      {"*.example.com", "cdn.example.com", true},
      {"example.com", "badexample.com", false},
      {"localhost,127.0.0.1", "127.0.0.1", true},
      {"LOCALHOST", "localhost", true},
      {"localhost:80", "localhost", true},
      {"*", "anything", true},
      {"", "anything", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.direct, NoProxyMatches(c.list, c.host)) << c.list << " / " << c.host;
}

// The settings together, for a URL: its scheme picks the proxy, its host may bypass it.
TEST(ProxyRoute, ManualSettingsForAUrl) {
  sys::ProxySettings windows;
  windows.Proxy = "http=p:3128;https=ps:3129";
  windows.Bypass = "<local>;*.lan";
  sys::ProxySettings unix;
  unix.Proxy = "http=http://p:3128/";
  unix.NoProxy = "internal.example,localhost";
  struct Case {
    const sys::ProxySettings* settings;
    const char* url;
    const char* route;
  };
  const Case cases[] = {
      {&windows, "http://packages.example.com/download/a.exe", "p:3128"},
      {&windows, "https://packages.example.com/download/a.exe", "ps:3129"},
      // Read as the engine reads it: the scheme is "http://" in lower case, so this URL names
      // a host "HTTP" without a dot, and a host without a dot is local.
      {&windows, "HTTP://packages.example.com/a.exe", "direct"},
      {&windows, "http://localhost/download/a.exe", "direct"},
      {&windows, "http://files.lan:8080/a.exe", "direct"},
      {&windows, "http://[::1]/a.exe", "p:3128"},
      {&unix, "http://cdn.internal.example/a.exe", "direct"},
      {&unix, "http://localhost/a.exe", "direct"},
      {&unix, "http://packages.example.com/a.exe", "p:3128"},
      {&unix, "https://packages.example.com/a.exe", "direct"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.route, Written(ManualRoute(*c.settings, c.url))) << c.url;
}

}  // namespace

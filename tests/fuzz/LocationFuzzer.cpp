// ResolveLocation on arbitrary Locations, from a plain target and from one that runs TLS: a
// Location it follows gives a URL without spaces or control bytes (it goes into the request
// line as it is), a port within 1 to 65535, never plain HTTP after TLS, and the same proxy.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/http/Redirect.h"

namespace {

void Require(bool condition, const char* what, const std::string& location) {
  if (!condition) {
    fprintf(stderr, "ResolveLocation broke \"%s\" for [%s]\n", what, location.c_str());
    std::abort();
  }
}

bool PlainText(const std::string& text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string location(reinterpret_cast<const char*>(data), size);
  for (bool tls : {false, true}) {
    RequestTarget current;
    current.Host = "pkg.test";
    current.UseTls = tls;
    current.FolderUrl = tls ? "https://pkg.test/download/" : "http://pkg.test/download/";
    current.FileName = "a.exe";
    current.Proxy.Used = true;
    current.Proxy.Host = "proxy.test";
    current.Proxy.Port = 3128;
    RequestTarget next;
    if (!ResolveLocation(current, location, &next)) continue;
    std::string url = TargetUrl(next);
    Require(PlainText(url) && PlainText(HostLine(next)), "no space or control byte", location);
    Require(!next.Host.empty(), "a host", location);
    Require(next.Port >= 1 && next.Port <= 65535, "a port within 1 to 65535", location);
    Require(!tls || next.UseTls, "no plain HTTP after TLS", location);
    Require(url.compare(0, next.UseTls ? 8 : 7, next.UseTls ? "https://" : "http://") == 0,
            "the URL's scheme is the target's", location);
    Require(!next.FolderUrl.empty() && next.FolderUrl.back() == '/', "a folder URL", location);
    Require(next.Proxy.Used && next.Proxy.Host == "proxy.test" && next.Proxy.Port == 3128,
            "the same proxy", location);
  }
  return 0;
}

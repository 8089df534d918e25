// ResolveLocation on arbitrary Locations, from a plain target and from one that runs TLS: a
// Location it follows gives a URL without spaces or control bytes (it goes into the request
// line as it is), a port within 1 to 65535, never plain HTTP after TLS, and a URL that the
// one URL reading reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/base/Url.h"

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
    Url current =
        ParseUrl(tls ? "https://pkg.test/download/a.exe" : "http://pkg.test/download/a.exe");
    Url next;
    if (!ResolveLocation(current, location, &next)) continue;
    std::string url = RequestUrl(next);
    Require(PlainText(url) && PlainText(HostLine(next)), "no space or control byte", location);
    Require(!next.Host.empty(), "a host", location);
    Require(next.Port >= 1 && next.Port <= 65535, "a port within 1 to 65535", location);
    Require(!tls || next.Tls, "no plain HTTP after TLS", location);
    Require(url.compare(0, next.Tls ? 8 : 7, next.Tls ? "https://" : "http://") == 0,
            "the URL's scheme is the target's", location);
    Require(!next.FolderUrl.empty() && next.FolderUrl.back() == '/', "a folder URL", location);
    Url again = ParseUrl(url);
    Require(again.Tls == next.Tls && again.Host == next.Host && again.Port == next.Port &&
                again.PortWritten == next.PortWritten && RequestUrl(again) == url,
            "the URL reads back as resolved", location);
  }
  return 0;
}

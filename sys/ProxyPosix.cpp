// The proxy of the Unix environment: http_proxy and https_proxy ("http://host:port/"), and
// no_proxy. There is no automatic configuration here.
#include "sys/Proxy.h"

#include <cstdlib>

namespace sys {

namespace {

// Lower case first, as most programs read them; the upper-case name when that is unset.
std::string Variable(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if (!value || !*value) value = std::getenv(upper);
  return value ? value : "";
}

}  // namespace

bool ReadProxySettings(ProxySettings* settings) {
  *settings = ProxySettings();
  std::string http = Variable("http_proxy", "HTTP_PROXY");
  std::string https = Variable("https_proxy", "HTTPS_PROXY");
  if (!http.empty()) settings->Proxy = "http=" + http;
  if (!https.empty()) settings->Proxy += (settings->Proxy.empty() ? "https=" : ";https=") + https;
  settings->NoProxy = Variable("no_proxy", "NO_PROXY");
  return !settings->Proxy.empty();
}

ScriptAnswer ProxyFromScript(const ProxySettings&, const std::string&, std::string*,
                             std::string*, const std::atomic<int32_t>*) {
  return ScriptAnswer::Failed;
}

}  // namespace sys

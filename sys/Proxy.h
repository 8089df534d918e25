// The user's proxy settings as the system keeps them, and the system's own answer for one URL
// when those settings name an automatic configuration. What they mean for a connection is
// decided by portable code (download/route/ProxyRoute.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace sys {

struct ProxySettings {
  // Find the configuration script on the network by itself, or take it from this URL.
  bool AutoDetect = false;
  std::string AutoConfigUrl;
  // The manual proxy: "host:port" for every scheme, or "http=host:port;https=host2:port2".
  std::string Proxy;
  // Hosts reached directly, Windows' way: "<local>;*.example.com;10.*".
  std::string Bypass;
  // Hosts reached directly, the Unix environment's way: "example.com,.example.org,*".
  std::string NoProxy;
};

// The current user's settings (Windows: the Internet settings; elsewhere: http_proxy,
// https_proxy, no_proxy). False, with settings empty, when there are none to be had.
bool ReadProxySettings(ProxySettings* settings);

enum class ScriptAnswer { Failed, Direct, Proxy };

// Runs the automatic configuration that settings name (Windows: through WinHTTP). With Proxy,
// proxy and bypass receive the answer in the same forms as the manual settings. Failed where
// no configuration could be run (also wherever the system has no such service).
// A configuration is asked once per run of the program, for the first url, and its answer
// holds for every later url. The question runs on a thread of its own under a deadline of
// 5 s from that first ask: past it, the answer is Failed for the rest of the run, however
// long the system goes on with it. The wait also ends, Failed for this caller alone, as soon
// as stop (when given) is raised.
ScriptAnswer ProxyFromScript(const ProxySettings& settings, const std::string& url,
                             std::string* proxy, std::string* bypass,
                             const std::atomic<int32_t>* stop = nullptr);

}  // namespace sys

#include "download/route/ProxyRoute.h"

#include <cstdlib>
#include <vector>

#include "download/base/Url.h"

namespace {

const int kDefaultProxyPort = 80;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerText(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = Lower(c);
  return lower;
}

bool SameWord(const std::string& word, const char* expected) {
  return LowerText(word) == expected;
}

// The text cut at every one of the separators, without empty pieces.
std::vector<std::string> Pieces(const std::string& text, const char* separators) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    bool separator = false;
    for (const char* s = separators; *s; ++s) separator = separator || c == *s;
    if (!separator) {
      piece += c;
    } else if (!piece.empty()) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Drops a leading "scheme://".
std::string WithoutScheme(const std::string& text) {
  size_t scheme = text.find("://");
  return scheme == std::string::npos ? text : text.substr(scheme + 3);
}

// Splits "host:port" or "[v6]:port" (port -1 when none is written); false when what follows
// the host is not a port.
bool SplitAddress(const std::string& text, std::string* host, int* port) {
  *port = -1;
  size_t colon;
  if (!text.empty() && text[0] == '[') {
    size_t bracket = text.find(']');
    if (bracket == std::string::npos) return false;
    *host = text.substr(0, bracket + 1);
    if (bracket + 1 == text.size()) return true;
    if (text[bracket + 1] != ':') return false;
    colon = bracket + 1;
  } else {
    colon = text.find(':');
    *host = text.substr(0, colon);
    if (colon == std::string::npos) return true;
  }
  std::string digits = text.substr(colon + 1);
  if (!AllDigits(digits)) return false;
  *port = std::atoi(digits.c_str());
  return true;
}

// "*" stands for any run of characters; letter case is ignored. On a mismatch the last "*"
// takes one character more and the match goes on from there, so a pattern with many stars
// costs at most its length times the text's, never a try of every way to split the text.
bool GlobMatches(const char* pattern, const char* text) {
  const char* star = nullptr;  // the last "*" seen, and where in the text it was tried
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern && Lower(*pattern) == Lower(*text)) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool BypassEntryMatches(const std::string& entry, const std::string& host, int port) {
  if (SameWord(entry, "<local>"))
    return host.find('.') == std::string::npos && host.find(':') == std::string::npos;
  std::string pattern;
  int entryPort = -1;
  if (!SplitAddress(WithoutScheme(entry), &pattern, &entryPort)) return false;
  if (entryPort != -1 && entryPort != port) return false;
  return GlobMatches(WithoutBrackets(pattern).c_str(), host.c_str());
}

ProxyRoute Direct() { return ProxyRoute(); }

}  // namespace

bool ParseProxyAddress(const std::string& text, ProxyRoute* route) {
  std::string rest = WithoutScheme(text);
  size_t at = rest.rfind('@');
  if (at != std::string::npos) rest.erase(0, at + 1);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string host;
  int port = -1;
  if (!SplitAddress(rest, &host, &port) || host.empty() || host == "[]") return false;
  if (port == -1) port = kDefaultProxyPort;
  if (port < 1 || port > 65535) return false;
  route->Used = true;
  route->Host = host;
  route->Port = port;
  return true;
}

ProxyRoute ProxyForScheme(const std::string& list, const std::string& scheme) {
  std::vector<std::string> words = Pieces(list, "; \t\r\n");
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    ProxyRoute route;
    if (SameWord(word, "direct")) return Direct();
    if (SameWord(word, "proxy") || SameWord(word, "http")) {
      if (i + 1 < words.size() && ParseProxyAddress(words[++i], &route)) return route;
      continue;
    }
    // A SOCKS proxy, or one reached over TLS: this client speaks neither to a proxy.
    if (SameWord(word, "socks") || SameWord(word, "socks4") || SameWord(word, "socks5") ||
        SameWord(word, "https")) {
      ++i;
      continue;
    }
    size_t equals = word.find('=');
    if (equals != std::string::npos) {
      if (LowerText(word.substr(0, equals)) == scheme &&
          ParseProxyAddress(word.substr(equals + 1), &route))
        return route;
      continue;
    }
    if (ParseProxyAddress(word, &route)) return route;
  }
  return Direct();
}

bool BypassListMatches(const std::string& list, const std::string& host, int port) {
  for (const std::string& entry : Pieces(list, ";, \t\r\n")) {
    if (BypassEntryMatches(entry, WithoutBrackets(host), port)) return true;
  }
  return false;
}

bool NoProxyMatches(const std::string& list, const std::string& host) {
  std::string name = LowerText(WithoutBrackets(host));
  for (std::string entry : Pieces(LowerText(list), ", \t\r\n")) {
    if (entry == "*") return true;
    if (entry.compare(0, 2, "*.") == 0) entry.erase(0, 2);
    else if (entry[0] == '.') entry.erase(0, 1);
    std::string entryHost;
    int ignored;
    if (SplitAddress(entry, &entryHost, &ignored)) entry = WithoutBrackets(entryHost);
    if (entry.empty()) continue;
    if (name == entry) return true;
    if (name.size() > entry.size() &&
        name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
        name[name.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

ProxyRoute ManualRoute(const sys::ProxySettings& settings, const std::string& url) {
  // The URL read as the engine reads it, so the route is chosen for the server it will ask.
  Url parsed = ParseUrl(url);
  std::string host = WithoutBrackets(parsed.Host);
  ProxyRoute route = ProxyForScheme(settings.Proxy, parsed.Tls ? "https" : "http");
  if (!route.Used) return route;
  if (BypassListMatches(settings.Bypass, host, parsed.Port) ||
      NoProxyMatches(settings.NoProxy, host))
    return Direct();
  return route;
}

ProxyRoute ProxyRouteFor(const sys::ProxySettings& settings, const std::string& url,
                         const std::atomic<int32_t>* stop) {
  if (settings.AutoDetect || !settings.AutoConfigUrl.empty()) {
    std::string proxy, bypass;
    switch (sys::ProxyFromScript(settings, url, &proxy, &bypass, stop)) {
      case sys::ScriptAnswer::Direct:
        return Direct();
      case sys::ScriptAnswer::Proxy: {
        sys::ProxySettings answered;
        answered.Proxy = proxy;
        answered.Bypass = bypass;
        return ManualRoute(answered, url);
      }
      case sys::ScriptAnswer::Failed:
        break;
    }
  }
  return ManualRoute(settings, url);
}

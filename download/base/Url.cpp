#include "download/base/Url.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const char kPlain[] = "http://";
const char kSecure[] = "https://";

// ASCII white space; no byte of a UTF-8 sequence is ASCII, so bytes can be looked at alone.
bool IsSpaceByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string TrimSpace(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpaceByte(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && IsSpaceByte(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Where the first "http://" or "https://" begins (in lower case, anywhere), and in *tls which
// one it is; npos when the text has neither.
size_t FindScheme(const std::string& text, bool* tls) {
  size_t plain = text.find(kPlain);
  size_t secure = text.find(kSecure);
  *tls = secure != std::string::npos && (plain == std::string::npos || secure < plain);
  return *tls ? secure : plain;
}

// Takes a ":port" off the end of a host ("h:8080", "[::1]:8080") into *port; false, with
// the host left as it is, when it writes none (a bare IPv6 literal's colons are no port).
bool TakePort(std::string* host, int* port) {
  size_t colon;
  if (!host->empty() && (*host)[0] == '[') {
    // A bracketed IPv6 literal: the port's colon comes right after the "]".
    size_t bracket = host->find(']');
    if (bracket == std::string::npos || bracket + 1 >= host->size() || (*host)[bracket + 1] != ':')
      return false;
    colon = bracket + 1;
  } else {
    colon = host->find(':');
    if (colon == std::string::npos || host->rfind(':') != colon) return false;
  }
  *port = std::atoi(host->c_str() + colon + 1);
  host->erase(colon);
  return true;
}

void CutAtLastSlash(const std::string& url, Url* into) {
  size_t lastSlash = url.rfind('/');
  into->FolderUrl = lastSlash == std::string::npos ? std::string() : url.substr(0, lastSlash + 1);
  into->FileName = lastSlash == std::string::npos ? url : url.substr(lastSlash + 1);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t length = std::strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// A Location goes into the request line as it is: a space or a control byte would change what
// that line says, so such a Location is not followed at all.
bool PlainBytes(const std::string& text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool IsHostByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// A name of letters, digits, dashes and dots, or an IPv6 literal in brackets.
bool ValidHost(const std::string& host) {
  if (host.empty()) return false;
  if (host[0] == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
      char c = host[i];
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return host.find(':') != std::string::npos;
  }
  for (char c : host) {
    if (!IsHostByte(c)) return false;
  }
  return true;
}

// "host[:port]" as a Location writes it: a valid host, and a port of 1 to 65535 digits-only
// when one is written; no user name or password.
bool ValidAuthority(const std::string& authority) {
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  size_t hostEnd = authority[0] == '[' ? authority.find(']') : authority.find(':');
  if (authority[0] == '[') {
    if (hostEnd == std::string::npos) return false;
    ++hostEnd;
  }
  if (hostEnd == std::string::npos) hostEnd = authority.size();
  if (!ValidHost(authority.substr(0, hostEnd))) return false;
  std::string rest = authority.substr(hostEnd);
  if (rest.empty()) return true;
  std::string digits = rest.substr(1);
  if (rest[0] != ':' || digits.empty() || digits.size() > 5) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  int port = std::atoi(digits.c_str());
  return port >= 1 && port <= 65535;
}

// Scheme and authority of the URL ("http://h:8080"), the base of an absolute path.
std::string OriginOf(const Url& url) {
  const std::string& folder = url.FolderUrl;
  size_t scheme = folder.find("://");
  size_t end = folder.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return folder.substr(0, end);
}

bool AbsoluteUrl(const Url& current, const std::string& location, Url* next) {
  bool tls = StartsWithNoCase(location, kSecure);
  if (!tls && !StartsWithNoCase(location, kPlain)) return false;
  if (current.Tls && !tls) return false;  // never from TLS back to plain HTTP
  size_t authorityBegin = std::strlen(tls ? kSecure : kPlain);
  size_t authorityEnd = location.find_first_of("/?", authorityBegin);
  if (authorityEnd == std::string::npos) authorityEnd = location.size();
  std::string authority = location.substr(authorityBegin, authorityEnd - authorityBegin);
  if (!ValidAuthority(authority)) return false;
  std::string path = location.substr(authorityEnd);
  if (path.empty() || path[0] == '?') path = "/" + path;
  // Written again with the scheme in lower case, the lenient reading gives exactly this URL.
  *next = ParseUrl((tls ? kSecure : kPlain) + authority + path);
  return true;
}

}  // namespace

int DefaultPort(bool tls) { return tls ? 443 : 80; }

Url ParseUrl(const std::string& text) {
  Url url;
  std::string trimmed = TrimSpace(text);
  size_t scheme = FindScheme(trimmed, &url.Tls);
  std::string rest = trimmed;
  if (scheme != std::string::npos) rest.erase(0, scheme + std::strlen(url.Tls ? kSecure : kPlain));
  size_t firstSlash = rest.find('/');
  url.Authority = firstSlash == std::string::npos ? std::string() : rest.substr(0, firstSlash);
  url.Host = url.Authority;
  url.Port = DefaultPort(url.Tls);
  url.PortWritten = TakePort(&url.Host, &url.Port);
  CutAtLastSlash(trimmed, &url);
  return url;
}

bool ResolveLocation(const Url& current, const std::string& location, Url* next) {
  std::string reference = location.substr(0, location.find('#'));  // a fragment is not sent
  if (reference.empty() || !PlainBytes(reference)) return false;
  if (reference[0] != '/') return AbsoluteUrl(current, reference, next);
  // An absolute path on the same server; "//host/..." names another one without a scheme.
  if (reference.size() > 1 && reference[1] == '/') return false;
  *next = current;
  CutAtLastSlash(OriginOf(current) + reference, next);
  return true;
}

std::string HostLine(const Url& url) {
  return url.PortWritten ? url.Host + ":" + std::to_string(url.Port) : url.Host;
}

std::string RequestUrl(const Url& url) { return url.FolderUrl + url.FileName; }

std::string WithoutBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

#include "download/http/Redirect.h"

#include <cctype>
#include <ctime>
#include <vector>

#include "download/http/LengthReply.h"
#include "download/http/RequestClose.h"

namespace {

const int kDefaultHttpPort = 80;
const int kDefaultHttpsPort = 443;

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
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

// "host[:port]" into the target; the scheme's own port when none is written.
bool TakeAuthority(const std::string& authority, bool tls, RequestTarget* next) {
  if (authority.find('@') != std::string::npos) return false;  // no user name, no password
  size_t hostEnd = authority[0] == '[' ? authority.find(']') : authority.find(':');
  if (authority[0] == '[') {
    if (hostEnd == std::string::npos) return false;
    ++hostEnd;
  }
  if (hostEnd == std::string::npos) hostEnd = authority.size();
  std::string host = authority.substr(0, hostEnd);
  std::string rest = authority.substr(hostEnd);
  if (!ValidHost(host)) return false;
  int port = tls ? kDefaultHttpsPort : kDefaultHttpPort;
  if (!rest.empty()) {
    std::string digits = rest.substr(1);
    if (rest[0] != ':' || digits.empty() || digits.size() > 5) return false;
    port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
  }
  next->Host = host;
  next->Port = port;
  next->PortInUrl = !rest.empty();
  next->UseTls = tls;
  return true;
}

// The folder and file of a URL, cut at its last "/" as a package URL is.
void TakeUrl(const std::string& url, RequestTarget* next) {
  size_t lastSlash = url.rfind('/');
  next->FolderUrl = url.substr(0, lastSlash + 1);
  next->FileName = url.substr(lastSlash + 1);
}

// Scheme and authority of the target's URL ("http://h:8080"), the base of an absolute path.
std::string OriginOf(const RequestTarget& target) {
  const std::string& folder = target.FolderUrl;
  size_t scheme = folder.find("://");
  size_t end = folder.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return folder.substr(0, end);
}

bool AbsoluteUrl(const RequestTarget& current, const std::string& location,
                 RequestTarget* next) {
  bool tls = StartsWithNoCase(location, "https://");
  if (!tls && !StartsWithNoCase(location, "http://")) return false;
  if (current.UseTls && !tls) return false;  // never from TLS back to plain HTTP
  size_t authorityBegin = tls ? 8 : 7;
  size_t authorityEnd = location.find_first_of("/?", authorityBegin);
  if (authorityEnd == std::string::npos) authorityEnd = location.size();
  std::string authority = location.substr(authorityBegin, authorityEnd - authorityBegin);
  if (authority.empty()) return false;
  *next = current;
  if (!TakeAuthority(authority, tls, next)) return false;
  std::string path = location.substr(authorityEnd);
  if (path.empty() || path[0] == '?') path = "/" + path;
  TakeUrl((tls ? "https://" : "http://") + authority + path, next);
  return true;
}

bool HeaderComplete(const std::string& header) {
  return header.size() >= 4 && header.compare(header.size() - 4, 4, "\r\n\r\n") == 0;
}

const int kRangeNotSatisfiable = 416;
// The refusals whose Retry-After the job honours.
const int kServiceUnavailable = 503;
const int kTooManyRequests = 429;

// What a reply that brings no bytes says, redirects aside. Through a proxy for plain HTTP, a
// request that got no reply of HTTP at all (the proxy reset the connection, or wrote
// something else) is the proxy's fault, and so is its 407.
Outcome Refusal(const RequestTarget& asked, int status, const std::string& header) {
  Outcome outcome;
  outcome.Status = status > 0 ? status : 0;
  bool throughProxy = asked.Proxy.Used && !asked.UseTls;
  if (status == kWrongRangeStatus) {
    outcome.What = Fault::RangesIgnored;
  } else if (status <= 0) {
    outcome.What = throughProxy ? Fault::ProxyUnreachable : Fault::NoConnection;
  } else if (OldProtocolSuccess(header.c_str(), status)) {
    outcome.What = Fault::OldProtocol;
  } else if (status == kRangeNotSatisfiable) {
    outcome.What = Fault::RangeRefused;
  } else if (throughProxy && ProxyAnswerFault(status) != Fault::None) {
    outcome.What = ProxyAnswerFault(status);
  } else {
    outcome.What = Fault::ErrorStatus;
  }
  if (status == kServiceUnavailable || status == kTooManyRequests) {
    int64_t seconds = RetryAfterSeconds(header.c_str(), int64_t(std::time(nullptr)));
    if (seconds > 0) outcome.RetryAfterMs = uint32_t(seconds * 1000);
  }
  return outcome;
}

// A reply to a ranged request that starts the file from its first byte: those bytes do not
// belong at the range's offset.
bool WholeFileForARange(uint32_t rangeStart, int status) {
  return rangeStart != 0 && status == 200;
}

}  // namespace

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ResolveLocation(const RequestTarget& current, const std::string& location,
                     RequestTarget* next) {
  std::string reference = location.substr(0, location.find('#'));  // a fragment is not sent
  if (reference.empty() || !PlainBytes(reference)) return false;
  if (reference[0] == '/') {
    // An absolute path on the same server; "//host/..." names another one without a scheme.
    if (reference.size() > 1 && reference[1] == '/') return false;
    *next = current;
    TakeUrl(OriginOf(current) + reference, next);
    return true;
  }
  return AbsoluteUrl(current, reference, next);
}

FollowedReply GetFollowingRedirects(int connection, const RequestTarget& target,
                                    uint32_t rangeStart, uint32_t& totalSize, StopFlag* stop,
                                    uint32_t headerDeadlineMs) {
  FollowedReply reply;
  reply.Target = target;
  std::vector<std::string> seen{TargetUrl(target)};
  for (;;) {
    const RequestTarget& asked = reply.Target;
    int status = 0;
    reply.Accepted = SendGetRequest(connection, HostLine(asked), asked.FolderUrl, asked.FileName,
                                    rangeStart, totalSize, &status, &reply.Reply,
                                    headerDeadlineMs);
    reply.Result.Status = status > 0 ? status : 0;
    if (reply.Accepted && !WholeFileForARange(rangeStart, status)) {
      reply.Connection = connection;
      return reply;
    }
    if (reply.Accepted) {
      reply.Accepted = false;
      CloseConnection(connection);
      reply.Result.What = Fault::RangesIgnored;
      return reply;
    }
    CloseUnlessSendFailed(connection, status);
    if (!IsRedirectStatus(status)) {
      reply.Result = Refusal(asked, status, reply.Reply);
      return reply;
    }
    // A header cut at the limit may have lost the end of its Location.
    RequestTarget next;
    if (!HeaderComplete(reply.Reply) ||
        !ResolveLocation(asked, HeaderValue(reply.Reply.c_str(), "Location"), &next)) {
      reply.Result.What = Fault::UnusableReply;
      return reply;
    }
    std::string url = TargetUrl(next);
    bool again = false;
    for (const std::string& s : seen) again = again || s == url;
    if (again || reply.Hops == kMaxRedirects) {
      reply.Result.What = Fault::RedirectLoop;
      return reply;
    }
    seen.push_back(url);
    reply.Hops++;
    ChooseRouteAgain(asked, &next);
    reply.Target = next;
    connection = OpenTargetConnection(next, stop, &reply.Result);
    if (connection == kNoConnection) {
      // Where it points cannot be reached: no server has answered this request.
      reply.Reply.clear();
      return reply;
    }
  }
}

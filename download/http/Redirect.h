// Following a server's redirects (301, 302, 303, 307, 308) of one GET: where a Location sends
// the request, and the chain of hops it takes until a reply that is no redirect. A CDN in
// front of the package server answers this way; the file's own name and place on the disk never
// change with it, the Location only says where to ask.
#pragma once
#include <cstdint>
#include <string>

#include "download/http/HttpClient.h"
#include "download/http/Url.h"
#include "download/route/RequestTarget.h"

// The most redirects one request follows; one more is taken for a loop.
const int kMaxRedirects = 5;

bool IsRedirectStatus(int status);

// How a request ended after its redirects.
enum class RedirectEnd {
  Final,    // the last reply is no redirect (or nothing came): Accepted and Status say the rest
  Refused,  // a redirect whose Location cannot be followed, or a hop that could not connect
  Loop,     // a URL already seen in the chain, or one redirect more than kMaxRedirects
};

struct FollowedReply {
  RedirectEnd End = RedirectEnd::Final;
  RequestTarget Target;             // where the last request went
  int Hops = 0;                     // redirects followed
  bool Accepted = false;            // SendGetRequest's word on the last reply
  int Status = 0;                   // the last reply's status, as SendGetRequest gives it
  std::string Reply;                // the last reply's header
  int Connection = kNoConnection;   // open, the body next, only when Accepted
  // Why the connection to where a redirect pointed could not be made (RequestTarget.h): its
  // proxy (a tunnel refused, say) or its TLS handshake; ProxyFaultNone and sys::TlsOk otherwise.
  ProxyFault Proxy = ProxyFaultNone;
  sys::TlsResult Tls = sys::TlsOk;
};

// Sends the GET for rangeStart on connection (open to target) and follows each redirect on a
// new connection to where it points, listed under stop. Every connection but an accepted
// last one is closed here; an accepted one is the caller's. totalSize: as for SendGetRequest.
FollowedReply GetFollowingRedirects(int connection, const RequestTarget& target,
                                    uint32_t rangeStart, uint32_t& totalSize, StopFlag* stop,
                                    uint32_t headerDeadlineMs);

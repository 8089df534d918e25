// Following a server's redirects (301, 302, 303, 307, 308) of one GET: where a Location sends
// the request, and the chain of hops it takes until a reply that is no redirect. A CDN in
// front of the package server answers this way; the file's own name and place on the disk never
// change with it, the Location only says where to ask.
#pragma once
#include <cstdint>
#include <string>

#include "download/http/HttpClient.h"
#include "download/base/Url.h"
#include "download/route/RequestTarget.h"

// The most redirects one request follows; one more is taken for a loop.
const int kMaxRedirects = 5;

bool IsRedirectStatus(int status);

struct FollowedReply {
  // Fault::None when Accepted; else what the request came to, its status the last reply's
  // (0 when none came), with the delay a 503 or 429 asked for.
  Outcome Result;
  RequestTarget Target;             // where the last request went
  int Hops = 0;                     // redirects followed
  bool Accepted = false;            // the last reply brings the bytes asked for
  std::string Reply;                // the last reply's header
  int Connection = kNoConnection;   // open, the body next, only when Accepted
};

// Sends the GET for rangeStart on connection (open to target) and follows each redirect on a
// new connection to where it points, listed under stop. Every connection but an accepted
// last one is closed here; an accepted one is the caller's. totalSize: as for SendGetRequest.
// This is where every reply is judged against its request: a ranged request answered with the
// whole file (200) or another range is no success here.
FollowedReply GetFollowingRedirects(int connection, const RequestTarget& target,
                                    uint32_t rangeStart, uint32_t& totalSize, StopFlag* stop,
                                    uint32_t headerDeadlineMs);

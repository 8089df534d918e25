#include "download/http/Redirect.h"

#include <ctime>
#include <vector>

#include "download/http/LengthReply.h"
#include "download/http/RequestClose.h"

namespace {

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
  bool throughProxy = asked.Proxy.Used && !asked.Address.Tls;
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

FollowedReply GetFollowingRedirects(int connection, const RequestTarget& target,
                                    uint32_t rangeStart, uint32_t& totalSize, StopFlag* stop,
                                    uint32_t headerDeadlineMs) {
  FollowedReply reply;
  reply.Target = target;
  std::vector<std::string> seen{RequestUrl(target.Address)};
  for (;;) {
    const RequestTarget& asked = reply.Target;
    int status = 0;
    reply.Accepted = SendGetRequest(connection, HostLine(asked.Address), asked.Address.FolderUrl,
                                    asked.Address.FileName, rangeStart, totalSize, &status,
                                    &reply.Reply, headerDeadlineMs);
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
    // The proxy carries over: it was chosen for the file.
    RequestTarget next = asked;
    if (!HeaderComplete(reply.Reply) ||
        !ResolveLocation(asked.Address, HeaderValue(reply.Reply.c_str(), "Location"),
                         &next.Address)) {
      reply.Result.What = Fault::UnusableReply;
      return reply;
    }
    std::string url = RequestUrl(next.Address);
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

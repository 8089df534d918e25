#include "download/http/Redirect.h"

#include <vector>

#include "download/http/LengthReply.h"
#include "download/http/RequestClose.h"

namespace {

bool HeaderComplete(const std::string& header) {
  return header.size() >= 4 && header.compare(header.size() - 4, 4, "\r\n\r\n") == 0;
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
    reply.Accepted = SendGetRequest(connection, HostLine(asked.Address), asked.Address.FolderUrl,
                                    asked.Address.FileName, rangeStart, totalSize, &reply.Status,
                                    &reply.Reply, headerDeadlineMs);
    if (reply.Accepted) {
      reply.Connection = connection;
      return reply;
    }
    CloseUnlessSendFailed(connection, reply.Status);
    if (!IsRedirectStatus(reply.Status)) return reply;
    // A header cut at the limit may have lost the end of its Location.
    // The proxy carries over: it was chosen for the file.
    RequestTarget next = asked;
    if (!HeaderComplete(reply.Reply) ||
        !ResolveLocation(asked.Address, HeaderValue(reply.Reply.c_str(), "Location"),
                         &next.Address)) {
      reply.End = RedirectEnd::Refused;
      return reply;
    }
    std::string url = RequestUrl(next.Address);
    bool again = false;
    for (const std::string& s : seen) again = again || s == url;
    if (again || reply.Hops == kMaxRedirects) {
      reply.End = RedirectEnd::Loop;
      return reply;
    }
    seen.push_back(url);
    reply.Hops++;
    reply.Target = next;
    ConnectFault fault;
    connection = OpenTargetConnection(next, stop, &fault);
    reply.Proxy = fault.Proxy;
    reply.Tls = fault.Tls;
    if (connection == kNoConnection) {
      // Where it points cannot be reached: no server has answered this request.
      reply.Status = 0;
      reply.Reply.clear();
      return reply;
    }
  }
}

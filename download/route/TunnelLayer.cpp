// The proxy's tunnel: CONNECT over the connection to the proxy, after which the bytes pass
// unchanged to the server and back.
#include <cstring>

#include "download/route/Connection.h"
#include "download/route/ReceiveLimits.h"
#include "download/route/ReplyHead.h"

namespace {

// The proxy's answer is a short head; one this long is no answer.
const int kAnswerLimit = 1024;

bool SendAll(int connection, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    int n = ConnectionSend(connection, text.data() + sent, int(text.size() - sent));
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

}  // namespace

RouteError ConnectTunnel(int connection, const std::string& host, int port, int* status) {
  *status = 0;
  std::string request = "CONNECT " + host + ":" + std::to_string(port) +
                        " HTTP/1.1\r\nUser-Agent:\t\t           MyApp/0.1\r\n\r\n";
  if (!SendAll(connection, request)) return RouteError::TunnelRefused;
  char answer[kAnswerLimit + 1];
  int count = ReceiveHead(connection, answer, kAnswerLimit, kHeaderDeadlineMs);
  if (StopRaisedFor(connection)) return RouteError::Stopped;
  // Any success of HTTP/1.0 or 1.1 opens the tunnel, whatever the reason phrase says.
  bool http1 = count > 0 && std::strncmp(answer, "HTTP/1.", 7) == 0 && answer[7] >= '0' &&
               answer[7] <= '9' && answer[8] == ' ';
  *status = http1 ? StatusNumber(answer) : 0;
  return *status >= 200 && *status <= 299 ? RouteError::None : RouteError::TunnelRefused;
}

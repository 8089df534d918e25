// The bottom of every connection: a TCP socket to the first address of the host that answers.
#include "download/route/AddressMemory.h"
#include "download/route/ConnectRace.h"
#include "download/route/Connection.h"
#include "download/base/Url.h"

RouteError ConnectTcp(const std::string& host, int port, StopFlag* stop, int* connection) {
  *connection = kNoConnection;
  if (stop && stop->load()) return RouteError::Stopped;
  std::string name = WithoutBrackets(host);
  std::vector<sys::NetAddress> addresses = sys::NetResolve(name.c_str(), port);
  if (addresses.empty()) return RouteError::Unreachable;
  RankAddresses(name, &addresses);
  size_t winner = 0;
  int s = ConnectFirst(addresses, kConnectLimitMs, stop, &winner);
  if (s == kNoConnection)
    return stop && stop->load() ? RouteError::Stopped : RouteError::Unreachable;
  // Without the time-outs the connection still works, only unbounded: not a reason to fail.
  (void)sys::NetSetTimeouts(s, kSocketTimeoutMs);
  // The winner goes back to blocking sends and receives, unless a stop came meanwhile.
  if (!sys::NetSetBlocking(s, true) || (stop && stop->load())) {
    CloseConnection(s);
    return stop && stop->load() ? RouteError::Stopped : RouteError::Unreachable;
  }
  NotePeer(s, name, addresses[winner]);
  *connection = s;
  return RouteError::None;
}

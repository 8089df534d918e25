/*
 * Starts a non-blocking connect to loopback, which the second function waits on before making the
 * socket blocking again.
 */
#include "tests/support/LoopbackConnect.h"

#include <vector>

#include "sys/Net.h"

int StartLoopbackConnect(int port) {
  std::vector<sys::NetAddress> addresses = sys::NetResolve("127.0.0.1", port);
  if (addresses.empty()) return sys::kNoSocket;
  int s = sys::NetOpenStreamFor(addresses[0]);
  if (s == sys::kNoSocket) return sys::kNoSocket;
  // Must come before the connect starts, or that call could block.
  if (!sys::NetSetBlocking(s, false)) {
    sys::NetClose(s);
    return sys::kNoSocket;
  }
  sys::NetConnectStartTo(s, addresses[0]);
  return s;
}

int ConnectLoopback(int port, unsigned ms) {
  int s = StartLoopbackConnect(port);
  if (s == sys::kNoSocket) return sys::kNoSocket;
  // A socket that fails either step is closed here, so the caller owns one only on success.
  if (sys::NetWaitConnect(s, ms) != sys::NetConnectDone || !sys::NetSetBlocking(s, true)) {
    sys::NetClose(s);
    return sys::kNoSocket;
  }
  return s;
}

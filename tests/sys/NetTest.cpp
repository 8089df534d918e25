// Loopback sockets: connect, send, receive, and a refused connection failing at once.
#include <gtest/gtest.h>

#include <thread>

#include "sys/Net.h"

namespace {

// Googletest runs SetUp once before the first test and owns the object; on Windows no socket call
// works before this startup.
struct NetLibrary : ::testing::Environment {
  void SetUp() override { ASSERT_TRUE(sys::NetStartup()); }
  void TearDown() override { sys::NetCleanup(); }
};
::testing::Environment* const kNet = ::testing::AddGlobalTestEnvironment(new NetLibrary);

TEST(Net, ConnectSendReceive) {
  int port = 0;
  // Port 0 lets the system pick a free port, which comes back in port, so parallel runs do not
  // collide.
  int listener = sys::NetListenLoopback(0, 4, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  // Serves a single client: echoes what one receive brought, then closes, which the client later
  // reads as 0.
  std::thread server([&] {
    int s = sys::NetAccept(listener);
    char buffer[5] = {0};
    int got = sys::NetRecv(s, buffer, 5);
    sys::NetSend(s, buffer, got);
    sys::NetClose(s);
  });
  int s = sys::NetOpenStream();
  ASSERT_NE(s, sys::kNoSocket);
  uint32_t address = 0;
  ASSERT_TRUE(sys::NetResolveIPv4("127.0.0.1", &address));
  // Non-blocking, so that the connect returns at once and the wait below can limit it to 5
  // seconds. Blocking mode is restored afterwards so that the receives wait for the echo.
  ASSERT_TRUE(sys::NetSetBlocking(s, false));
  sys::NetConnectStart(s, address, port);
  ASSERT_TRUE(sys::NetWaitConnected(s, 5000));
  ASSERT_TRUE(sys::NetSetBlocking(s, true));
  EXPECT_EQ(sys::NetSend(s, "hello", 5), 5);
  char echo[5];
  int total = 0;
  // TCP keeps no message boundaries: the echo may come as 2 bytes and then 3, so each receive
  // continues at echo + total.
  while (total < 5) {
    int n = sys::NetRecv(s, echo + total, 5 - total);
    if (n <= 0) break;
    total += n;
  }
  EXPECT_EQ(std::string(echo, total), "hello");
  EXPECT_EQ(sys::NetRecv(s, echo, 1), 0) << "peer closed";
  server.join();
  sys::NetClose(s);
  sys::NetClose(listener);
}

TEST(Net, RefusedConnectionDoesNotCountAsConnected) {
  int port = 0;
  // Listening and closing again yields a port number that was free a moment ago.
  int listener = sys::NetListenLoopback(0, 1, &port);
  sys::NetClose(listener);  // nobody listens there now
  int s = sys::NetOpenStream();
  uint32_t address = 0;
  ASSERT_TRUE(sys::NetResolveIPv4("127.0.0.1", &address));
  sys::NetSetBlocking(s, false);
  sys::NetConnectStart(s, address, port);
  // Failed, not still pending: a caller that waits in slices gives up at once.
  EXPECT_EQ(sys::NetConnectFailed, sys::NetWaitConnect(s, 2000));
  sys::NetClose(s);
}

// The resolver takes a bare host name, so a caller has to split off the port first.
TEST(Net, HostWithPortDoesNotResolve) {
  uint32_t address = 0;
  EXPECT_FALSE(sys::NetResolveIPv4("localhost:80", &address));
  EXPECT_TRUE(sys::NetResolveIPv4("localhost", &address));
}

}  // namespace

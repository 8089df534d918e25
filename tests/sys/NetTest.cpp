// Loopback sockets: connect, send, receive, and a refused connection failing at once.
#include <gtest/gtest.h>

#include <thread>

#include "sys/Net.h"
#include "tests/support/LoopbackConnect.h"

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
  int listener = sys::NetListenLoopback(0, 4, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  std::thread server([&] {
    int s = sys::NetAccept(listener);
    char buffer[5] = {0};
    int got = sys::NetRecv(s, buffer, 5);
    sys::NetSend(s, buffer, got);
    sys::NetClose(s);
  });
  int s = ConnectLoopback(port, 5000);
  ASSERT_NE(s, sys::kNoSocket);
  EXPECT_EQ(sys::NetSend(s, "hello", 5), 5);
  char echo[5];
  int total = 0;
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
  int listener = sys::NetListenLoopback(0, 1, &port);
  sys::NetClose(listener);  // nobody listens there now
  int s = StartLoopbackConnect(port);
  ASSERT_NE(s, sys::kNoSocket);
  // Failed, not still pending: a caller that waits in slices gives up at once.
  EXPECT_EQ(sys::NetConnectFailed, sys::NetWaitConnect(s, 2000));
  sys::NetClose(s);
}

TEST(Net, HostWithPortDoesNotResolve) {
  EXPECT_TRUE(sys::NetResolve("localhost:80", 80).empty());
  EXPECT_FALSE(sys::NetResolve("localhost", 80).empty());
  // A numeric address of either family is itself alone.
  std::vector<sys::NetAddress> v4 = sys::NetResolve("127.0.0.1", 80);
  ASSERT_EQ(1u, v4.size());
  std::vector<sys::NetAddress> v6 = sys::NetResolve("::1", 80);
  ASSERT_EQ(1u, v6.size());
  EXPECT_NE(v4[0].family, v6[0].family);
}

}  // namespace

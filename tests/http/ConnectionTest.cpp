// Opening connections, directly and through a proxy tunnel, against loopback listeners only.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "download/http/HttpClient.h"
#include "sys/Files.h"
#include "sys/Net.h"
#include "tests/support/CaptureServer.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/LoopbackConnect.h"

namespace {

const char kConnectText[] =
    "CONNECT packages.example:80 HTTP/1.1\r\nUser-Agent:\t\t           MyApp/0.1\r\n\r\n";

// A port on which nobody listens any more.
int ClosedPort() {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 1, &port);
  sys::NetClose(listener);
  return port;
}

// The client's own guard has started the socket library before main: nothing in this test
// starts it, and under Windows Sockets a socket needs it. A second guard going away leaves the
// library up for the first.
TEST(SocketLibraryGuard, StartedBeforeMainAndCounted) {
  std::vector<sys::NetAddress> loopback = sys::NetResolve("127.0.0.1", 80);
  ASSERT_EQ(1u, loopback.size());
  int s = sys::NetOpenStreamFor(loopback[0]);
  EXPECT_NE(s, sys::kNoSocket);
  sys::NetClose(s);
  {
    SocketLibraryGuard another;
    EXPECT_TRUE(another.Started());
  }
  s = sys::NetOpenStreamFor(loopback[0]);
  EXPECT_NE(s, sys::kNoSocket);
  sys::NetClose(s);
}

TEST(OpenConnection, ByNameAndByAddress) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    CaptureServer server;
    ASSERT_TRUE(server.Start({}));
    int connection = OpenConnection(host, server.Port());
    ASSERT_NE(connection, kNoConnection) << host;
    // The connection is blocking again and sends whole texts.
    EXPECT_TRUE(SendText(connection, "ping"));
    CloseConnection(connection);
    EXPECT_EQ(server.Received(0), "ping") << host;
  }
}

// A wait for bytes ends when a byte comes or its time runs out, and, on a server that sends
// nothing, as soon as a stop is raised for the connection: long before its own limit, and a
// header read afterwards gives up at once.
TEST(WaitToReceive, EndsOnDataTimeOrStop) {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 1, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  std::atomic<int> finished{0};
  std::thread server([&] {
    int s = sys::NetAccept(listener);
    sys::NetSend(s, "x", 1);
    while (!finished.load()) sys::SleepMs(10);  // then silent, the connection kept open
    sys::NetClose(s);
  });
  StopFlag stop{0};
  int connection = OpenConnection("127.0.0.1", port, &stop);
  ASSERT_NE(connection, kNoConnection);
  EXPECT_TRUE(WaitToReceive(connection, 5000));
  char byte;
  EXPECT_EQ(1, ConnectionReceive(connection, &byte, 1));
  EXPECT_FALSE(WaitToReceive(connection, 100)) << "silent: the time runs out";

  std::thread stopper([&] {
    sys::SleepMs(200);
    RaiseStop(&stop);
  });
  uint32_t before = sys::TickCount();
  EXPECT_FALSE(WaitToReceive(connection, 120000));
  // Generous for a loaded machine: what counts is that the stop, not the limit, ended it.
  EXPECT_LT(sys::TickCount() - before, 60000u);
  stopper.join();
  char header[kHeaderLimit + 1];
  EXPECT_EQ(0, ReadResponseHeader(connection, header));
  CloseConnection(connection);
  finished.store(1);
  server.join();
  sys::NetClose(listener);
}

TEST(OpenConnection, RefusedPortFails) {
  EXPECT_EQ(OpenConnection("127.0.0.1", ClosedPort()), kNoConnection);
}

// A host written with its port is one name to the resolver, and no such name resolves.
// Resolving it asks the name servers, so this runs only where nothing but loopback exists.
TEST(OpenConnection, HostWithPortDoesNotResolve) {
  if (!OnlyLoopbackNetwork()) GTEST_SKIP() << "needs a private network namespace (scripts/test)";
  CaptureServer server;
  ASSERT_TRUE(server.Start({}));
  std::string host = "127.0.0.1:" + std::to_string(server.Port());
  EXPECT_EQ(OpenConnection(host, server.Port()), kNoConnection);
  EXPECT_EQ(OpenConnection("localhost:80", 80), kNoConnection);
}

// A listener whose backlog is full takes no more connections: the attempt neither succeeds
// nor is refused, and OpenConnection gives up at its 5-second limit.
TEST(OpenConnection, GivesUpAtTheConnectLimit) {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 1, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  std::vector<int> fillers;
  bool full = false;
  while (!full && fillers.size() < 64) {
    int s = StartLoopbackConnect(port);
    ASSERT_NE(s, sys::kNoSocket);
    full = sys::NetWaitConnect(s, 1000) != sys::NetConnectDone;
    fillers.push_back(s);
  }
  ASSERT_TRUE(full) << "the backlog never filled";

  uint32_t begin = sys::TickCount();
  EXPECT_EQ(OpenConnection("127.0.0.1", port), kNoConnection);
  EXPECT_GE(sys::TickCount() - begin, kConnectLimitMs - 500) << "gave up before the limit";
  for (int s : fillers) sys::NetClose(s);
  sys::NetClose(listener);
}

TEST(OpenTunnel, ConnectTextAndRequestThroughTheTunnel) {
  CaptureServer proxy;
  ASSERT_TRUE(proxy.Start({"HTTP/1.0 200 Connection established\r\n\r\n",
                           "HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\n\r\nabc"},
                          true));
  int connection = OpenTunnel("127.0.0.1", proxy.Port(), "packages.example", 80);
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 0;
  EXPECT_TRUE(SendGetRequest(connection, "packages.example", "http://packages.example/d/", "f",
                             100, total));
  EXPECT_EQ(total, 3u);
  char body[4] = {0};
  EXPECT_EQ(ConnectionReceive(connection, body, 3), 3);
  EXPECT_STREQ(body, "abc");
  CloseConnection(connection);
  std::string sent = proxy.Received(0);
  EXPECT_EQ(sent.substr(0, sizeof kConnectText - 1), kConnectText);
  EXPECT_EQ(sent.substr(sizeof kConnectText - 1, 30), "GET http://packages.example/d/");
}

// Any HTTP/1.x success opens a tunnel, whatever its phrase; the status of a refusal is told.
TEST(OpenTunnel, ProxyReplies) {
  struct Case {
    const char* reply;
    bool opened;
    int status;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 Connection established\r\n\r\n", true, 200},
      {"HTTP/1.1 200 Connection established\r\nProxy-Agent: p\r\n\r\n", true, 200},
      {"HTTP/1.1 200\r\n\r\n", true, 200},
      {"HTTP/1.0 200 OK\r\n\r\n", true, 200},
      {"HTTP/1.1 204 No Content\r\n\r\n", true, 204},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false, 407},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", false, 403},
      {"HTTP/1.1 302 Found\r\nLocation: http://x/\r\n\r\n", false, 302},
      {"HTTP/2 200\r\n\r\n", false, 0},
      {"X-Note: hi\r\nHTTP/1.1 200 OK\r\n\r\n", false, 0},  // the status line comes first
      {"", false, 0},
  };
  for (const Case& c : cases) {
    CaptureServer proxy;
    ASSERT_TRUE(proxy.Start({c.reply}, true));
    int status = -5;
    int connection =
        OpenTunnel("127.0.0.1", proxy.Port(), "packages.example", 80, nullptr, &status);
    EXPECT_EQ(connection != kNoConnection, c.opened) << c.reply;
    EXPECT_EQ(status, c.status) << c.reply;
    if (connection != kNoConnection) CloseConnection(connection);
    EXPECT_EQ(proxy.Received(0), kConnectText) << c.reply;
  }
}

TEST(OpenTunnel, UnreachableProxy) {
  int status = 0;
  EXPECT_EQ(OpenTunnel("127.0.0.1", ClosedPort(), "packages.example", 80, nullptr, &status),
            kNoConnection);
  EXPECT_EQ(status, kTunnelUnreachable);
}

}  // namespace

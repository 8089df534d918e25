// Dual stack against a real nginx, each case in a network and mount namespace of its own: a
// name whose IPv4 address drops every SYN while its IPv6 address answers (the dropping address
// is a listener whose backlog is full: the kernel then drops new SYNs without a reply, as a
// dead route would), and one whose IPv6 address accepts and never answers.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "download/route/ConnectRace.h"
#include "download/http/HttpClient.h"
#include "sys/Files.h"
#include "sys/Net.h"
#include "tests/download/EngineTestSupport.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/LoopbackConnect.h"

namespace {

// The case owns its mount namespace (scripts/test-session), so it may put files over /etc.
bool OwnSession() { return std::getenv("OWN_SESSION") && OnlyLoopbackNetwork(); }

// Puts content over the system file at target for the rest of this session.
bool CoverSystemFile(const std::string& folder, const char* target, const std::string& content) {
  std::string path = folder + std::filesystem::path(target).filename().string();
  return WriteWholeFile(path, content) &&
         mount(path.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

// A listener on 127.0.0.1:port (0: a free one) that answers no more SYNs: its one-place backlog
// is filled. Start gives the port, or 0.
class DroppingListener {
 public:
  int Start(int port) {
    listener_ = sys::NetListenLoopback(port, 0, &port);
    if (listener_ == sys::kNoSocket) return 0;
    for (bool full = false; !full && fillers_.size() < 16;) {
      int s = StartLoopbackConnect(port);
      full = sys::NetWaitConnect(s, 500) != sys::NetConnectDone;
      fillers_.push_back(s);
    }
    return sys::NetWaitConnect(fillers_.back(), 0) == sys::NetConnectPending ? port : 0;
  }
  ~DroppingListener() {
    for (int s : fillers_) sys::NetClose(s);
    sys::NetClose(listener_);
  }

 private:
  int listener_ = sys::kNoSocket;
  std::vector<int> fillers_;
};

class DualStack : public EngineTest {
 protected:
  void SetUp() override {
    if (!OwnSession()) GTEST_SKIP() << "needs a session of its own (scripts/test)";
    setenv("PACKAGE_SERVER_ADDRESS", "[::1]", 1);  // the engine test's nginx listens there
    EngineTest::SetUp();
  }
};

TEST_F(DualStack, DroppedIPv4AddressGivesWayToIPv6WithinASecond) {
  Serve("a.exe", "MZ stand-in");
  DroppingListener dropping;
  ASSERT_EQ(server_.Port(), dropping.Start(server_.Port())) << "the backlog never filled";
  // The name has both addresses, and the system ranks IPv4 first.
  ASSERT_TRUE(CoverSystemFile(Folder(), "/etc/hosts", "127.0.0.1 dual.test\n::1 dual.test\n"));
  ASSERT_TRUE(CoverSystemFile(Folder(), "/etc/gai.conf",
                              "precedence ::ffff:0:0/96 100\nprecedence ::1/128 50\n"
                              "precedence ::/0 40\n"));
  std::vector<sys::NetAddress> order = sys::NetResolve("dual.test", server_.Port());
  ASSERT_EQ(2u, order.size());
  ASSERT_EQ(AF_INET, order[0].family);
  ASSERT_EQ(AF_INET6, order[1].family);

  uint32_t begin = sys::TickCount();
  int connection = OpenConnection("dual.test", server_.Port());
  uint32_t took = sys::TickCount() - begin;
  ASSERT_NE(connection, kNoConnection);
  printf("[ figure ] connected over IPv6 past a dropping IPv4 address: %u ms\n", took);
  EXPECT_LT(took, 1000u);
  uint32_t total = 0;
  EXPECT_TRUE(SendGetRequest(connection, "dual.test", "http://dual.test/download/", "a.exe", 0,
                             total));
  EXPECT_EQ(11u, total);
  CloseConnection(connection);
}

// Every address drops SYNs; a stop raised during the race ends it at once, long before the
// connect limit.
TEST_F(DualStack, StopEndsTheRace) {
  DroppingListener dropping;
  int port = dropping.Start(0);
  ASSERT_NE(0, port) << "the backlog never filled";
  std::vector<sys::NetAddress> addresses = sys::NetResolve("127.0.0.1", port);
  ASSERT_EQ(1u, addresses.size());
  addresses.push_back(addresses[0]);  // a second attempt joins after kNextAttemptMs
  StopFlag stop{0};
  std::thread stopper([&] {
    sys::SleepMs(kNextAttemptMs + 200);
    RaiseStop(&stop);
  });
  uint32_t begin = sys::TickCount();
  EXPECT_EQ(kNoConnection, ConnectFirst(addresses, kConnectLimitMs, &stop));
  uint32_t took = sys::TickCount() - begin;
  stopper.join();
  EXPECT_LT(took, kConnectLimitMs - 1000) << "the stop did not end the race";
}

// A listener on [::1]:port whose backlog completes every handshake and which never answers:
// an IPv6 route that swallows everything past the handshake.
class SilentIpv6Listener {
 public:
  bool Start(int port) {
    listener_ = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 at{};
    at.sin6_family = AF_INET6;
    at.sin6_port = htons(static_cast<uint16_t>(port));
    at.sin6_addr = in6addr_loopback;
    return listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
           listen(listener_, 64) == 0;
  }
  ~SilentIpv6Listener() {
    if (listener_ >= 0) close(listener_);
  }

 private:
  int listener_ = -1;
};

class DualStackSilentIpv6 : public EngineTest {
 protected:
  void SetUp() override {
    if (!OwnSession()) GTEST_SKIP() << "needs a session of its own (scripts/test)";
    unsetenv("PACKAGE_SERVER_ADDRESS");  // nginx on 127.0.0.1
    EngineTest::SetUp();
  }
};

// The name's IPv6 address connects at once and never answers, so it wins the race; once a
// request has waited out its header deadline there, the next one starts with IPv4.
TEST_F(DualStackSilentIpv6, AnAddressThatNeverAnswersGoesLastAfterItsFirstFailure) {
  std::string content = MakeContent(300000, 5);
  Serve("a.exe", content);
  SilentIpv6Listener silent;
  ASSERT_TRUE(silent.Start(server_.Port()));
  ASSERT_TRUE(CoverSystemFile(Folder(), "/etc/hosts", "::1 dual.test\n127.0.0.1 dual.test\n"));
  std::vector<sys::NetAddress> order = sys::NetResolve("dual.test", server_.Port());
  ASSERT_EQ(2u, order.size());
  ASSERT_EQ(AF_INET6, order[0].family);

  CHttpDownloader d;
  ReceiveLimits limits;
  limits.HeaderMs = 1500;
  d.SetReceiveLimits(limits);
  RequestTarget target;
  target.Address = ParseUrl("http://dual.test/download/a.exe");
  target.Address.Port = server_.Port();
  EXPECT_FALSE(d.BeginDownload(target, InFolder("a.exe"), 4)) << "IPv6 answered after all";
  EXPECT_EQ(0, d.LengthOutcome().Status);
  ASSERT_TRUE(d.BeginDownload(target, InFolder("a.exe"), 4));
  ASSERT_TRUE(WaitUntil([&] { return d.IsComplete() || d.HasFailedSegment(); }));
  ASSERT_TRUE(d.IsComplete());
  ASSERT_TRUE(d.Merge(InFolder("a.exe")));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("a.exe")));
}

}  // namespace

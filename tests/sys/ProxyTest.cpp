// The automatic proxy configuration against a script host on loopback: a host that never
// answers is given up at the answer's deadline, and a caller's stop ends its wait at once; an
// answering script is asked once for every URL of the run. Natively there is no such service.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sys/Net.h"
#include "sys/Proxy.h"

namespace {

using Clock = std::chrono::steady_clock;

struct NetLibrary : ::testing::Environment {
  void SetUp() override { ASSERT_TRUE(sys::NetStartup()); }
};
::testing::Environment* const kNet = ::testing::AddGlobalTestEnvironment(new NetLibrary);

sys::ProxySettings ScriptAt(int port) {
  sys::ProxySettings settings;
  settings.AutoConfigUrl = "http://127.0.0.1:" + std::to_string(port) + "/proxy.pac";
  return settings;
}

#ifdef _WIN32

TEST(ProxyScript, SilentHostIsGivenUpAtTheDeadlineAndAStopEndsTheWait) {
  int port = 0;
  // Connections complete in the backlog; nobody ever answers them.
  int listener = sys::NetListenLoopback(0, 8, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  const sys::ProxySettings settings = ScriptAt(port);
  std::string proxy, bypass;
  std::atomic<int32_t> stop{0};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.store(1);
  });
  const Clock::time_point asked = Clock::now();
  EXPECT_EQ(sys::ScriptAnswer::Failed,
            sys::ProxyFromScript(settings, "http://localhost/a", &proxy, &bypass, &stop));
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(3)) << "the stop ends the wait";
  stopper.join();
  // The same configuration again: the question already asked is waited for until its own
  // deadline, 5 s from the first ask, and no longer.
  EXPECT_EQ(sys::ScriptAnswer::Failed,
            sys::ProxyFromScript(settings, "http://localhost/b", &proxy, &bypass));
  EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(4500));
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(15));
  // Past the deadline the run has its answer at once.
  const Clock::time_point again = Clock::now();
  EXPECT_EQ(sys::ScriptAnswer::Failed,
            sys::ProxyFromScript(settings, "http://localhost/c", &proxy, &bypass));
  EXPECT_LT(Clock::now() - again, std::chrono::seconds(1));
  sys::NetClose(listener);
}

TEST(ProxyScript, AnsweringScriptIsAskedOnceForEveryUrl) {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 8, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  std::atomic<int> served{0};
  // Serves the script to each connection until the listener is closed.
  std::thread host([&] {
    const std::string script =
        "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:8888; DIRECT\"; }\n";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig"
                              "\r\nContent-Length: " + std::to_string(script.size()) +
                              "\r\nConnection: close\r\n\r\n" + script;
    for (;;) {
      int s = sys::NetAccept(listener);
      if (s == sys::kNoSocket) return;
      ++served;
      char request[4096];
      sys::NetRecv(s, request, sizeof request);
      sys::NetSend(s, reply.data(), static_cast<int>(reply.size()));
      sys::NetClose(s);
    }
  });
  const sys::ProxySettings settings = ScriptAt(port);
  for (const char* url : {"http://localhost/a", "https://example.test/b"}) {
    std::string proxy, bypass;
    EXPECT_EQ(sys::ScriptAnswer::Proxy, sys::ProxyFromScript(settings, url, &proxy, &bypass))
        << url;
    EXPECT_EQ("127.0.0.1:8888", proxy) << url;
  }
  EXPECT_EQ(1, served.load());
  sys::NetShutdown(listener);
  sys::NetClose(listener);
  host.join();
}

#else

TEST(ProxyScript, NoAutomaticConfigurationHere) {
  std::string proxy, bypass;
  EXPECT_EQ(sys::ScriptAnswer::Failed,
            sys::ProxyFromScript(ScriptAt(1), "http://localhost/a", &proxy, &bypass));
}

#endif

}  // namespace

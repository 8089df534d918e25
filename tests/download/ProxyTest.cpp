// Downloads through a proxy: our fault proxy stands for it, forwarding the absolute-form
// requests to nginx and answering CONNECT. The package host's own name never resolves and its
// port is closed, so only the proxy can bring the file.
#include <gtest/gtest.h>

#include <memory>

#include "download/DownloadJob.h"
#include "download/http/HttpClient.h"
#include "download/route/RequestTarget.h"
#include "sys/Net.h"
#include "tests/download/EngineTestSupport.h"
#include "tests/download/QuickClock.h"

namespace {

const char kFolderUrl[] = "http://packages.invalid/download/";
const uint32_t kSize = 3000000;

sys::ProxySettings ProxyAt(int port, const std::string& bypass = "") {
  sys::ProxySettings settings;
  settings.Proxy = "127.0.0.1:" + std::to_string(port);
  settings.Bypass = bypass;
  return settings;
}

// A proxy that wants a password: 407 to every request, or, with passLength, to every ranged
// one (the length request passes).
FaultProxy::Policy WantsAPassword(bool passLength = false) {
  return [passLength](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (passLength && !r.hasRange) return plan;
    plan.fault = FaultProxy::Fault::Status;
    plan.status = 407;
    plan.headerLines = "Proxy-Authenticate: Basic realm=\"office\"\r\n";
    return plan;
  };
}

class Proxy : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content_ = MakeContent(kSize, 5);
    Serve("p.bin", content_);
  }
  void TearDown() override {
    job_.reset();
    EngineTest::TearDown();
  }
  // With a clock, the job waits out its back-off on it (QuickClock.h); it must outlive job_.
  CDownloadJob& StartJob(const sys::ProxySettings& settings, const std::string& folderUrl,
                         int serverPort, QuickClock* clock = nullptr) {
    job_ = std::make_unique<CDownloadJob>(4);
    job_->SetServerPort(serverPort);
    job_->UseProxySettings(settings);
    if (clock) clock->Serve(*job_);
    EXPECT_TRUE(job_->AddItem(folderUrl + "p.bin", std::string(), 0, 0, "", ""));
    EXPECT_TRUE(job_->Start());
    return *job_;
  }
  bool Finished() { return WaitUntil([&] { return job_->IsFinished(); }, 120000); }
  bool Downloaded() {
    return DigestOfFile(job_->GetItem(0).LocalPath) == DigestOf(content_);
  }

  std::string content_;
  std::unique_ptr<CDownloadJob> job_;
};

// Every request, the length request and each range, goes to the proxy with the same bytes a
// server would get: the absolute URL on the request line, the server's name as Host.
TEST_F(Proxy, PlainHttpGoesToTheProxyWithTheAbsoluteUrl) {
  ASSERT_TRUE(proxy_.Start(server_.Port()));
  StartJob(ProxyAt(proxy_.Port()), kFolderUrl, ClosedPort());
  ASSERT_TRUE(Finished());
  EXPECT_TRUE(Downloaded());
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  EXPECT_GE(requests.size(), 4u);
  for (const FaultProxy::Request& r : requests) {
    EXPECT_EQ(r.text.substr(0, r.text.find("\r\n")),
              "GET http://packages.invalid/download/p.bin HTTP/1.1");
    EXPECT_NE(r.text.find("\r\nHost: packages.invalid\r\n"), std::string::npos) << r.text;
  }
}

// A host on the bypass list goes straight to the server: the proxy sees nothing.
TEST_F(Proxy, BypassedHostGoesDirect) {
  ASSERT_TRUE(proxy_.Start(server_.Port()));
  StartJob(ProxyAt(proxy_.Port(), "localhost;127.0.0.*"), FolderUrl(), server_.Port());
  ASSERT_TRUE(Finished());
  EXPECT_TRUE(Downloaded());
  EXPECT_EQ(proxy_.Connections(), 0);
}

// The proxy's faults are named as the proxy's, and tried again under the back-off: a proxy
// that cannot be reached, one that wants a password for everything, and one that starts to
// want it after the length request (the segments meet it).
TEST_F(Proxy, UnreachableProxyAndPasswordAreTheirOwnConditions) {
  struct Case {
    const char* name;
    bool reachable;
    bool lengthRequestPasses;
    JobCondition condition;
  };
  const Case cases[] = {
      {"nobody listens", false, false, ConditionProxyUnreachable},
      {"407 to everything", true, false, ConditionProxyAuthRequired},
      {"407 to the ranges", true, true, ConditionProxyAuthRequired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int port = ClosedPort();
    if (c.reachable) {
      ASSERT_TRUE(proxy_.Start(server_.Port(), WantsAPassword(c.lengthRequestPasses)));
      port = proxy_.Port();
    }
    QuickClock clock;
    CDownloadJob& job = StartJob(ProxyAt(port), kFolderUrl, ClosedPort(), &clock);
    // Asked again after each wait of the back-off, which names the proxy's fault. Refused
    // ranges wait their own turns while the length request's connection still brings the
    // first range: the window names the fault once nothing moves.
    EXPECT_TRUE(WaitUntil([&] {
      return clock.Waits().size() >= 2 && job.GetProgress().Condition.load() == c.condition;
    }));
    if (c.reachable) {
      EXPECT_GE(proxy_.Requests().size(), 2u);
    }
    EXPECT_FALSE(job.IsFailed());
    job.Stop();
    job_.reset();
    std::vector<int32_t> shown;
    for (int32_t condition : clock.Conditions()) {
      if (condition != ConditionNormal || !c.lengthRequestPasses) shown.push_back(condition);
    }
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(std::vector<int32_t>(shown.size(), c.condition), shown);
    proxy_.Stop();
  }
}

// A proxy setting left behind (the proxy is gone, or wants a password) must not strand a file
// that the server would give directly: the file tries direct before its next wait, and once
// that works the rest of it goes direct. The proxy sees the requests it refused alone; the
// server's log holds the rest.
TEST_F(Proxy, ProxyInTheWayIsPassedByWhenTheServerAnswersDirectly) {
  struct Case {
    const char* name;
    bool reachable;
    bool lengthRequestPasses;
    size_t fewestProxyRequests, mostProxyRequests;
    size_t fewestDirect, mostDirect;
  };
  const Case cases[] = {
      {"nobody listens", false, false, 0, 0, 4, 4},
      {"407 to everything", true, false, 1, 1, 4, 4},
      // Segment 0 reads on from the length request's reply through the proxy; the other
      // segments are refused (the first refusal stops them, so some may not have asked yet).
      // The file begins again direct with a length request of its own, and segment 0 goes on
      // from its part with a request of its own when it had not ended by then.
      {"407 to the ranges", true, true, 2, 4, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int port = ClosedPort();
    if (c.reachable) {
      ASSERT_TRUE(proxy_.Start(server_.Port(), WantsAPassword(c.lengthRequestPasses)));
      port = proxy_.Port();
    }
    size_t served = server_.Requests().size();
    QuickClock clock;
    StartJob(ProxyAt(port), FolderUrl(), server_.Port(), &clock);
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(Downloaded());
    EXPECT_TRUE(clock.Waits().empty());
    size_t asked = proxy_.Requests().size();
    EXPECT_GE(asked, c.fewestProxyRequests);
    EXPECT_LE(asked, c.mostProxyRequests);
    std::vector<NginxServer::Request> requests = server_.WaitForRequests(served + 4);
    // The proxy passed on only the length request it let through.
    size_t direct = requests.size() - served - (c.lengthRequestPasses ? 1 : 0);
    EXPECT_GE(direct, c.fewestDirect);
    EXPECT_LE(direct, c.mostDirect);
    job_.reset();
    proxy_.Stop();
  }
}

// The window names the proxy's fault only when the server cannot be reached directly either:
// the server is then tried before each wait, and the proxy after it (it may come back). A
// server that answers directly, even with a refusal, is the file's route from then on, and
// the window shows what it answered.
TEST_F(Proxy, ProxyFaultShowsOnlyWhenTheDirectRouteFailsToo) {
  struct Case {
    const char* name;
    FaultProxy::Fault serverFault;
    JobCondition condition;
    bool proxyAskedEachTime;
  };
  const Case cases[] = {
      {"no server answers", FaultProxy::Fault::ResetAfter, ConditionProxyAuthRequired, true},
      {"the server answers 503", FaultProxy::Fault::Status, ConditionServerAnswered, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultProxy server;  // stands for the server, reached directly
    FaultProxy::Fault serverFault = c.serverFault;
    ASSERT_TRUE(server.Start(server_.Port(), [serverFault](const FaultProxy::Request&) {
      FaultProxy::Plan plan;
      plan.fault = serverFault;
      plan.countHeader = true;  // a reset before the reply's first byte
      plan.status = 503;
      return plan;
    }));
    ASSERT_TRUE(proxy_.Start(server_.Port(), WantsAPassword()));
    QuickClock clock;
    CDownloadJob& job = StartJob(ProxyAt(proxy_.Port()), FolderUrl(), server.Port(), &clock);
    ASSERT_TRUE(WaitUntil([&] { return clock.Waits().size() >= 3; }));
    job.Stop();
    size_t waits = clock.Waits().size();
    EXPECT_FALSE(job.IsFailed());
    EXPECT_TRUE(EveryWaitShowed(clock, c.condition, waits));
    EXPECT_GE(server.Requests().size(), waits);
    if (c.proxyAskedEachTime) {
      EXPECT_GE(proxy_.Requests().size(), waits);
    } else {
      EXPECT_EQ(1u, proxy_.Requests().size());
    }
    job_.reset();
    proxy_.Stop();
  }
}

// A proxy that takes the connection and then breaks it, before any reply of the server's, is
// named as a proxy that cannot be reached from its first time on: it resets the connection, or
// answers with something that is no HTTP, to a plain request or to a tunnel's CONNECT.
TEST_F(Proxy, ProxyThatBreaksTheConnectionIsNamedFromTheFirstTime) {
  struct Case {
    const char* name;
    const char* folderUrl;
    FaultProxy::Fault fault;
    const char* reply;
  };
  const Case cases[] = {
      {"reset before the reply", kFolderUrl, FaultProxy::Fault::ResetAfter, ""},
      {"no HTTP", kFolderUrl, FaultProxy::Fault::Reply, "garbage\r\n\r\n"},
      {"a tunnel answered with no HTTP", "https://packages.invalid/download/",
       FaultProxy::Fault::Reply, "garbage\r\n\r\n"},
      {"a tunnel closed without a word", "https://packages.invalid/download/",
       FaultProxy::Fault::Reply, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultProxy::Plan plan;
    plan.fault = c.fault;
    plan.countHeader = true;  // a reset before the reply's first byte
    plan.reply = c.reply;
    ASSERT_TRUE(proxy_.Start(server_.Port(), [plan](const FaultProxy::Request&) { return plan; }));
    QuickClock clock;
    StartJob(ProxyAt(proxy_.Port()), c.folderUrl, ClosedPort(), &clock);
    ASSERT_TRUE(WaitUntil([&] { return clock.Waits().size() >= 2; }));
    job_.reset();
    std::vector<int32_t> shown = clock.Conditions();
    EXPECT_EQ(std::vector<int32_t>(shown.size(), ConditionProxyUnreachable), shown);
    proxy_.Stop();
  }
}

// TLS goes through the proxy's tunnel: CONNECT, then the server's own bytes.
TEST_F(Proxy, TunnelCarriesTheRequestToTheServer) {
  ASSERT_TRUE(proxy_.Start(server_.Port()));
  int status = 0;
  int connection =
      OpenTunnel("127.0.0.1", proxy_.Port(), "packages.invalid", 443, nullptr, &status);
  ASSERT_NE(connection, kNoConnection);
  EXPECT_EQ(status, 200);
  uint32_t total = 0;
  EXPECT_TRUE(SendGetRequest(connection, "packages.invalid", kFolderUrl, "p.bin", 0, total));
  EXPECT_EQ(total, kSize);
  CloseConnection(connection);
  ASSERT_EQ(proxy_.Requests().size(), 1u);
  EXPECT_EQ(proxy_.Requests()[0].target, "packages.invalid:443");
}

// A tunnel that cannot be had says whether the proxy was there, or wanted a password.
TEST_F(Proxy, TunnelRefusalsSayWhatTheProxyDid) {
  ASSERT_TRUE(proxy_.Start(server_.Port(), WantsAPassword()));
  struct Case {
    int port;
    Fault fault;
  };
  const Case cases[] = {{proxy_.Port(), Fault::ProxyAuthRequired},
                        {ClosedPort(), Fault::ProxyUnreachable}};
  for (const Case& c : cases) {
    RequestTarget target;
    target.Address = ParseUrl("https://packages.invalid/a.exe");
    target.Proxy.Used = true;
    target.Proxy.Host = "127.0.0.1";
    target.Proxy.Port = c.port;
    Outcome outcome;
    EXPECT_EQ(OpenTargetConnection(target, nullptr, &outcome), kNoConnection);
    EXPECT_EQ(outcome.What, c.fault) << c.port;
  }
}

}  // namespace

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

namespace {

const char kFolderUrl[] = "http://packages.invalid/download/";
const uint32_t kSize = 3000000;

sys::ProxySettings ProxyAt(int port, const std::string& bypass = "") {
  sys::ProxySettings settings;
  settings.Proxy = "127.0.0.1:" + std::to_string(port);
  settings.Bypass = bypass;
  return settings;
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
  CDownloadJob& StartJob(const sys::ProxySettings& settings, const std::string& folderUrl,
                         int serverPort) {
    job_ = std::make_unique<CDownloadJob>(4);
    job_->SetServerPort(serverPort);
    job_->UseProxySettings(settings);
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
      bool passLength = c.lengthRequestPasses;
      ASSERT_TRUE(proxy_.Start(server_.Port(), [passLength](const FaultProxy::Request& r) {
        FaultProxy::Plan plan;
        if (passLength && !r.hasRange) return plan;
        plan.fault = FaultProxy::Fault::Status;
        plan.bytes = 407;
        plan.headerLines = "Proxy-Authenticate: Basic realm=\"office\"\r\n";
        return plan;
      }));
      port = proxy_.Port();
    }
    CDownloadJob& job = StartJob(ProxyAt(port), kFolderUrl, ClosedPort());
    EXPECT_TRUE(WaitUntil([&] { return job.GetProgress().Condition.load() == c.condition; }));
    if (c.reachable) {
      // Asked again after the first wait of the back-off (about 1 s).
      size_t first = proxy_.Requests().size();
      EXPECT_TRUE(WaitUntil([&] { return proxy_.Requests().size() > first; }, 10000));
    }
    EXPECT_FALSE(job.IsFailed());
    job.Stop();
    job_.reset();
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
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    plan.fault = FaultProxy::Fault::Status;
    plan.bytes = 407;
    return plan;
  }));
  struct Case {
    int port;
    ProxyFault fault;
  };
  const Case cases[] = {{proxy_.Port(), ProxyFaultAuthRequired},
                        {ClosedPort(), ProxyFaultUnreachable}};
  for (const Case& c : cases) {
    RequestTarget target;
    target.Address = ParseUrl("https://packages.invalid/a.exe");
    target.Proxy.Used = true;
    target.Proxy.Host = "127.0.0.1";
    target.Proxy.Port = c.port;
    ConnectFault fault;
    EXPECT_EQ(OpenTargetConnection(target, nullptr, &fault), kNoConnection);
    EXPECT_EQ(fault.Proxy, c.fault) << c.port;
  }
}

}  // namespace

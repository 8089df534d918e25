// The job over HTTPS against a real nginx with the test authority's certificates: a whole
// download, servers refused for their certificate or protocol (never asked over plain HTTP),
// pause and resume, and the fault proxy's cuts and stalls carried inside TLS. For the faults
// a second nginx terminates TLS in front of the fault proxy: engine -TLS-> nginx -> proxy ->
// nginx with the files, so the proxy still sees each request and damages its reply.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>

#include "download/DownloadJob.h"
#include "download/SegmentPlan.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"
#include "tests/download/QuickClock.h"

namespace {

struct TestAuthority : ::testing::Environment {
  void SetUp() override { setenv("SSL_CERT_FILE", TestTlsFile("ca.pem").c_str(), 1); }
};
const std::string kProcessTemp = sys::TempFolder();
::testing::Environment* const kAuthority = ::testing::AddGlobalTestEnvironment(new TestAuthority);

class TlsJob : public EngineTest {
 protected:
  // nginx over HTTPS with this certificate, serving the same folder as the plain server_.
  void StartHttps(const std::string& certificate, const std::string& directives = "") {
    StartNginx(&https_, certificate, directives);
  }
  // Another nginx serving the same folder: over HTTPS with this certificate, or plain HTTP
  // when it is empty.
  void StartNginx(NginxServer* server, const std::string& certificate,
                  const std::string& directives = "") {
    server->UseTls(certificate.empty() ? std::string() : TestTlsFile(certificate));
    // The test's temporary folder has a space in its name, which nginx's configuration cannot
    // hold: the server's own folder goes where the process's temporary files go.
    std::string testFolder = sys::TempFolder();
    setenv("TMPDIR", kProcessTemp.c_str(), 1);
    bool started = server->Start(server_.Root(), 0, directives);
    setenv("TMPDIR", testFolder.c_str(), 1);
    ASSERT_TRUE(started) << server->Error();
  }
  // nginx over HTTPS whose every request goes on to the fault proxy, unbuffered, so that what
  // the proxy does to a reply reaches the engine as it happens.
  void StartHttpsBeforeProxy() {
    StartHttps("server.pem", PassOnDirectives(proxy_.Port()));
  }
  // With a clock, the job waits out its back-off on it (QuickClock.h); it must outlive job_.
  CDownloadJob& StartJob(const std::string& host, const std::string& name,
                         const std::string& digest, const ReceiveLimits& limits = ReceiveLimits(),
                         QuickClock* clock = nullptr) {
    job_.reset(new CDownloadJob(4));
    job_->SetServerPort(https_.Port());
    job_->SetReceiveLimits(limits);
    if (clock) clock->Serve(*job_);
    EXPECT_TRUE(job_->AddItem("https://" + host + "/download/" + name, "", 0, 0, "", "", digest));
    EXPECT_TRUE(job_->Start());
    return *job_;
  }
  bool WaitFinished(unsigned limitMs = 120000) {
    return WaitUntil([&] { return job_->IsFinished(); }, limitMs);
  }
  void TearDown() override {
    job_.reset();
    https_.Stop();
    EngineTest::TearDown();
  }

  NginxServer https_;
  std::unique_ptr<CDownloadJob> job_;
};

TEST_F(TlsJob, WholeDownloadOverHttpsIsIdenticalToTheServedFile) {
  std::string content = MakeContent(3000000, 61);
  Serve("s.bin", content);
  StartHttps("server.pem");
  for (const char* host : {"localhost", "127.0.0.1"}) {
    StartJob(host, "s.bin", DigestOf(content));
    ASSERT_TRUE(WaitFinished()) << host;
    EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("s.bin"))) << host;
    sys::RemoveFile(InFolder("s.bin"));
  }
  // The length request and four ranges each time (segment 0 reads on after the length).
  std::vector<NginxServer::Request> requests = https_.WaitForRequests(8);
  ASSERT_EQ(8u, requests.size());
  for (const NginxServer::Request& r : requests) EXPECT_EQ(r.status, r.range.empty() ? 200 : 206);
  EXPECT_TRUE(server_.Requests().empty());
}

// Each refusal is a fault of the content: three handshakes, then the job ends with the trust
// failure, or, for a certificate refused for its dates alone, the failure that says so; the
// window names the refusal from the first one on. Nothing is ever sent in the clear: the
// server logs no request at all.
TEST_F(TlsJob, UntrustedServersEndTheJobAfterThreeHandshakes) {
  struct Case {
    const char* name;
    const char* certificate;
    const char* directives;
    JobFailure failure;
    JobCondition condition;  // what the window shows from the first refusal on
  };
  const Case cases[] = {
      {"another authority", "other.pem", "", FailureUntrusted, ConditionUntrusted},
      {"expired", "expired.pem", "", FailureCertificateDates, ConditionCertificateDates},
      {"not yet valid", "not-yet-valid.pem", "", FailureCertificateDates,
       ConditionCertificateDates},
      {"another host name", "wrong-host.pem", "", FailureUntrusted, ConditionUntrusted},
      {"TLS 1.0 only", "server.pem", "ssl_protocols TLSv1; ssl_ciphers DEFAULT:@SECLEVEL=0;",
       FailureUntrusted, ConditionUntrusted},
  };
  Serve("u.bin", MakeContent(100000, 62));
  for (const Case& c : cases) {
    StartHttps(c.certificate, c.directives);
    QuickClock clock;
    CDownloadJob& job = StartJob("localhost", "u.bin", "", ReceiveLimits(), &clock);
    ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }, 60000)) << c.name;
    EXPECT_EQ(c.failure, job.GetFailure()) << c.name;
    EXPECT_TRUE(EveryWaitShowed(clock, c.condition, 2)) << c.name;
    EXPECT_EQ(0, job.GetFailedItemIndex()) << c.name;
    EXPECT_FALSE(sys::PathExists(InFolder("u.bin"))) << c.name;
    EXPECT_TRUE(https_.Requests().empty()) << c.name;
    EXPECT_TRUE(server_.Requests().empty()) << c.name;
    job_.reset();
    https_.Stop();
  }
}

// A server that answers plain HTTP on the https port is no TLS server: refused likewise, and
// the engine never falls back to speaking HTTP to it.
TEST_F(TlsJob, PlainServerOnAnHttpsUrlIsRefusedNotAskedInTheClear) {
  Serve("p.bin", MakeContent(100000, 63));
  job_.reset(new CDownloadJob(4));
  job_->SetServerPort(server_.Port());
  ASSERT_TRUE(job_->AddItem("https://localhost/download/p.bin", "", 0, 0, "", ""));
  ASSERT_TRUE(job_->Start());
  ASSERT_TRUE(WaitUntil([&] { return job_->IsFailed(); }, 60000));
  EXPECT_EQ(FailureUntrusted, job_->GetFailure());
  // nginx logs the handshake's bytes as a bad request (400), never a GET.
  for (const NginxServer::Request& r : server_.Requests())
    EXPECT_EQ(std::string::npos, r.line.find("GET")) << r.line;
}

// A trusted server that redirects to one whose certificate fails: the refusal counts where the
// redirect led, and the job ends with the trust failure as it would without the redirect.
TEST_F(TlsJob, RedirectToAnUntrustedServerEndsWithTheTrustFailure) {
  Serve("r.bin", MakeContent(100000, 66));
  NginxServer untrusted;
  StartNginx(&untrusted, "other.pem");
  StartHttps("server.pem", "location /moved/ { return 302 https://localhost:" +
                               std::to_string(untrusted.Port()) + "/download/r.bin; }");
  CDownloadJob& job = StartJob("localhost", "../moved/r.bin", "");
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }, 60000));
  EXPECT_EQ(FailureUntrusted, job.GetFailure());
  std::vector<NginxServer::Request> asked = https_.Requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(302, asked[0].status);
  EXPECT_TRUE(untrusted.Requests().empty());
}

TEST_F(TlsJob, PauseAndContinueOverTlsResumeEverySegmentFromItsPart) {
  std::string content = MakeContent(3000000, 64);
  Serve("p.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [fast](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    plan.throttleBytes = fast->load() ? 0 : 2048;
    return plan;
  }));
  StartHttpsBeforeProxy();
  CDownloadJob& job = StartJob("localhost", "p.bin", DigestOf(content));
  ASSERT_TRUE(WaitUntil([&] {
    return job.GetProgress().TotalReceived.load() > 40000 && proxy_.Requests().size() >= 4;
  }));
  auto paused = std::chrono::steady_clock::now();
  ASSERT_TRUE(job.Pause());
  // The pause shuts the TLS connections down as promptly as plain ones.
  EXPECT_LT(std::chrono::steady_clock::now() - paused, std::chrono::seconds(2));
  const CHttpDownloader* d = job.GetDownloader();
  std::vector<uint32_t> resumeAt = ExpectStoppedWithTheirParts(*d);
  size_t before = proxy_.Requests().size();
  fast->store(1);
  ASSERT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("p.bin")));
  EXPECT_EQ(resumeAt, RangeStartsSince(proxy_, before));
}

// A cut, a reset and a stall inside TLS: the broken segments resume from their parts (the
// stall once the low-speed rule breaks it) and the file ends identical.
TEST_F(TlsJob, CutsResetsAndStallsInsideTlsResumeFromTheParts) {
  std::string content = MakeContent(2000000, 65);
  Serve("f.bin", content);
  uint32_t begin[4], end[4];
  for (int i = 0; i < 4; ++i) SegmentRange(2000000, 4, i, &begin[i], &end[i]);
  // Segments 1 to 3 each meet their fault once, on their first request.
  auto struck = std::make_shared<std::array<std::atomic<int>, 4>>();
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    const FaultProxy::Fault faults[4] = {FaultProxy::Fault::None, FaultProxy::Fault::CutAfter,
                                         FaultProxy::Fault::ResetAfter,
                                         FaultProxy::Fault::StallAfter};
    FaultProxy::Plan plan;
    for (int i = 1; i < 4; ++i) {
      if (r.hasRange && r.rangeStart == begin[i] && (*struck)[i].fetch_add(1) == 0) {
        plan.fault = faults[i];
        plan.byteCount = 30000;
      }
    }
    return plan;
  }));
  StartHttpsBeforeProxy();
  ReceiveLimits limits;
  limits.LowSpeedWindowMs = 2000;
  StartJob("localhost", "f.bin", DigestOf(content), limits);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("f.bin")));
  // Each asked again from what its part held then: at most the bytes relayed before its fault
  // (the job stops every segment when one breaks, so a part may hold fewer).
  for (int i = 1; i < 4; ++i) {
    int asked = 0;
    for (const FaultProxy::Request& r : proxy_.Requests())
      asked += r.hasRange && r.rangeStart >= begin[i] && r.rangeStart <= begin[i] + 30000;
    EXPECT_GE(asked, 2) << i;
  }
}

// HTTPS through a proxy: the fault proxy answers each CONNECT and tunnels to nginx over TLS.
// The server's port is closed to the job, so only the tunnel can bring the file.
class TlsThroughProxy : public TlsJob {
 protected:
  CDownloadJob& StartProxied(const std::string& url, const std::string& digest) {
    job_.reset(new CDownloadJob(4));
    job_->SetServerPort(closedPort_);
    sys::ProxySettings settings;
    settings.Proxy = "127.0.0.1:" + std::to_string(proxy_.Port());
    job_->UseProxySettings(settings);
    EXPECT_TRUE(job_->AddItem(url, "", 0, 0, "", "", digest));
    EXPECT_TRUE(job_->Start());
    return *job_;
  }
  // True when the proxy was only ever asked for tunnels to host:port, each on a connection of
  // its own: nothing went to it in the clear.
  ::testing::AssertionResult OnlyTunnels(const std::vector<FaultProxy::Request>& requests,
                                         const std::string& authority) {
    std::set<int> connections;
    for (const FaultProxy::Request& r : requests) {
      if (r.text.compare(0, 8, "CONNECT ") != 0 || r.target != authority)
        return ::testing::AssertionFailure() << "asked: " << r.text;
      if (!connections.insert(r.connection).second)
        return ::testing::AssertionFailure() << "two requests on connection " << r.connection;
    }
    return ::testing::AssertionSuccess();
  }

  const int closedPort_ = ClosedPort();
};

// The length request and every range each open their own tunnel, and the file is the served
// one. Segment 0 reads on over the length request's connection, so four tunnels in all.
TEST_F(TlsThroughProxy, WholeDownloadGoesThroughOneTunnelPerConnection) {
  std::string content = MakeContent(3000000, 67);
  Serve("t.bin", content);
  StartHttps("server.pem");
  ASSERT_TRUE(proxy_.Start(https_.Port()));
  StartProxied("https://localhost/download/t.bin", DigestOf(content));
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("t.bin")));
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  EXPECT_EQ(4u, requests.size());
  EXPECT_EQ(4, proxy_.Connections());
  EXPECT_TRUE(OnlyTunnels(requests, "localhost:" + std::to_string(closedPort_)));
  std::vector<NginxServer::Request> served = https_.WaitForRequests(4);
  ASSERT_EQ(4u, served.size());
  for (const NginxServer::Request& r : served) EXPECT_EQ(r.status, r.range.empty() ? 200 : 206);
}

// A proxy that passes plain HTTP but wants a password for every tunnel is named as such, and
// asked again later: for an https URL, and for an http one that the server sends to https.
TEST_F(TlsThroughProxy, RefusedTunnelIsTheProxysPasswordCondition) {
  Serve("a.bin", MakeContent(100000, 68));
  StartHttps("server.pem");
  std::string secure = "localhost:" + std::to_string(https_.Port());
  NginxServer front;
  StartNginx(&front, "",
             "location = /download/a.bin { return 302 https://" + secure + "/download/a.bin; }");
  ASSERT_TRUE(proxy_.Start(front.Port(), [](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.text.compare(0, 8, "CONNECT ") != 0) return plan;
    plan.fault = FaultProxy::Fault::Status;
    plan.status = 407;
    plan.headerLines = "Proxy-Authenticate: Basic realm=\"office\"\r\n";
    return plan;
  }));
  proxy_.SetTunnelPort(https_.Port());
  for (const char* url :
       {"https://localhost/download/a.bin", "http://packages.invalid/download/a.bin"}) {
    CDownloadJob& job = StartProxied(url, "");
    EXPECT_TRUE(WaitUntil(
        [&] { return job.GetProgress().Condition.load() == ConditionProxyAuthRequired; }))
        << url << " " << job.GetProgress().Condition.load();
    size_t first = proxy_.Requests().size();
    EXPECT_TRUE(WaitUntil([&] { return proxy_.Requests().size() > first; }, 10000)) << url;
    EXPECT_FALSE(job.IsFailed()) << url;
    job_.reset();
  }
  EXPECT_TRUE(https_.Requests().empty());
}

// A server of another authority at the tunnel's end is refused as it is without a proxy:
// three handshakes, then the trust failure, and never a request in the clear.
TEST_F(TlsThroughProxy, UntrustedServerBehindTheTunnelEndsAfterThreeTries) {
  Serve("u.bin", MakeContent(100000, 69));
  StartHttps("other.pem");
  ASSERT_TRUE(proxy_.Start(https_.Port()));
  CDownloadJob& job = StartProxied("https://localhost/download/u.bin", "");
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }, 60000));
  EXPECT_EQ(FailureUntrusted, job.GetFailure());
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  EXPECT_EQ(3u, requests.size());
  EXPECT_TRUE(OnlyTunnels(requests, "localhost:" + std::to_string(closedPort_)));
  EXPECT_TRUE(https_.Requests().empty());
  EXPECT_FALSE(sys::PathExists(InFolder("u.bin")));
}

// An http URL that a plain server sends (302) to https on another port, all through the
// proxy: the length request in absolute form, then the https hop and the ranges each through
// a tunnel to where the redirect pointed.
TEST_F(TlsThroughProxy, HttpRedirectedToHttpsTakesTheTunnel) {
  std::string content = MakeContent(3000000, 70);
  Serve("r.bin", content);
  StartHttps("server.pem");
  std::string secure = "localhost:" + std::to_string(https_.Port());
  NginxServer front;
  StartNginx(&front, "",
             "location = /download/r.bin { return 302 https://" + secure + "/download/r.bin; }");
  ASSERT_TRUE(proxy_.Start(front.Port()));
  proxy_.SetTunnelPort(https_.Port());
  StartProxied("http://packages.invalid/download/r.bin", DigestOf(content));
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("r.bin")));
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_EQ(5u, requests.size());
  EXPECT_EQ("GET http://packages.invalid/download/r.bin HTTP/1.1",
            requests[0].text.substr(0, requests[0].text.find("\r\n")));
  EXPECT_TRUE(OnlyTunnels({requests.begin() + 1, requests.end()}, secure));
  std::vector<NginxServer::Request> redirected = front.Requests();
  ASSERT_EQ(1u, redirected.size());
  EXPECT_EQ(302, redirected[0].status);
  EXPECT_EQ(4u, https_.WaitForRequests(4).size());
}

}  // namespace

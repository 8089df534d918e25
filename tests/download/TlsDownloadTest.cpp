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

#include "download/DownloadJob.h"
#include "download/SegmentPlan.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"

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
    https_.UseTls(TestTlsFile(certificate));
    // The test's temporary folder has a space in its name, which nginx's configuration cannot
    // hold: the server's own folder goes where the process's temporary files go.
    std::string testFolder = sys::TempFolder();
    setenv("TMPDIR", kProcessTemp.c_str(), 1);
    bool started = https_.Start(server_.Root(), 0, directives);
    setenv("TMPDIR", testFolder.c_str(), 1);
    ASSERT_TRUE(started) << https_.Error();
  }
  // nginx over HTTPS whose every request goes on to the fault proxy, unbuffered, so that what
  // the proxy does to a reply reaches the engine as it happens.
  void StartHttpsBeforeProxy() {
    StartHttps("server.pem",
               "location / { proxy_pass http://127.0.0.1:" + std::to_string(proxy_.Port()) +
                   "; proxy_http_version 1.1; proxy_buffering off; proxy_set_header Connection "
                   "\"\"; }");
  }
  CDownloadJob& StartJob(const std::string& host, const std::string& name,
                         const std::string& digest, const ReceiveLimits& limits = ReceiveLimits()) {
    job_.reset(new CDownloadJob(4));
    job_->SetServerPort(https_.Port());
    job_->SetReceiveLimits(limits);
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
// failure. Nothing is ever sent in the clear: the server logs no request at all.
TEST_F(TlsJob, UntrustedServersEndTheJobAfterThreeHandshakes) {
  struct Case {
    const char* name;
    const char* certificate;
    const char* directives;
  };
  const Case cases[] = {
      {"another authority", "other.pem", ""},
      {"expired", "expired.pem", ""},
      {"another host name", "wrong-host.pem", ""},
      {"TLS 1.0 only", "server.pem", "ssl_protocols TLSv1; ssl_ciphers DEFAULT:@SECLEVEL=0;"},
  };
  Serve("u.bin", MakeContent(100000, 62));
  for (const Case& c : cases) {
    StartHttps(c.certificate, c.directives);
    CDownloadJob& job = StartJob("localhost", "u.bin", "");
    ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }, 60000)) << c.name;
    EXPECT_EQ(FailureUntrusted, job.GetFailure()) << c.name;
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
  std::vector<uint32_t> resumeAt;
  for (int i = 0; i < 4; ++i) {
    CHttpDownloader::SegmentView s = d->GetSegment(i);
    EXPECT_EQ(SegmentStopped, s.State) << i;
    EXPECT_EQ(int64_t(s.Received), sys::FileSize(s.PartPath)) << i;
    resumeAt.push_back(s.Begin + s.Received);
  }
  size_t before = proxy_.Requests().size();
  fast->store(1);
  ASSERT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("p.bin")));
  std::vector<uint32_t> asked;
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  for (size_t i = before; i < requests.size(); ++i) asked.push_back(requests[i].rangeStart);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(resumeAt, asked);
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
        plan.bytes = 30000;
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
  // Each resumed from what its part held: past its range's start, at most the bytes relayed.
  for (int i = 1; i < 4; ++i) {
    bool resumed = false;
    for (const FaultProxy::Request& r : proxy_.Requests())
      resumed |= r.hasRange && r.rangeStart > begin[i] && r.rangeStart <= begin[i] + 30000;
    EXPECT_TRUE(resumed) << i;
  }
}

}  // namespace

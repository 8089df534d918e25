// A broken reply costs only its own range: the struck segment waits its own turn and resumes
// alone while the healthy ones go on; a 200 to one ranged request after 206s is a broken reply
// of that range; a reply that is not the file (an HTML page where the file was asked) is the
// network's, an availability condition of its own, never a content fault.
//
// The job against a real nginx through the fault proxy, whose replies are slowed so that the
// healthy ranges are still under way while the struck one recovers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/DownloadJob.h"
#include "download/SegmentPlan.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"
#include "tests/download/QuickClock.h"

namespace {

const uint32_t kSize = 4000000;
const int kSegments = 4;
// Each connection at 400 KB/s: a range takes about 2.5 s, longer than the first back-off (1 s).
const uint32_t kBytesPerSecond = 400000;
// The whole file once the job has fallen back to one connection.
const uint32_t kWholeFileBytesPerSecond = 4 * kBytesPerSecond;
using Fault = FaultProxy::Fault;

// The job's condition for a reply that is not the file.
const JobCondition kNotTheFile = ConditionIntercepted;

struct Range {
  uint32_t begin = 0, end = 0;
};

Range RangeOf(int segment) {
  Range r;
  SegmentRange(kSize, kSegments, segment, &r.begin, &r.end);
  return r;
}

// Where a Range header "bytes=N-" starts; -1 without one.
int64_t StartOf(const NginxServer::Request& request) {
  if (request.range.compare(0, 6, "bytes=") != 0) return -1;
  return std::stoll(request.range.substr(6));
}

class SegmentRecovery : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content_ = MakeContent(kSize, 29);
    Serve("r.bin", content_);
  }
  void TearDown() override {
    job_.reset();  // before the server and the proxy it uses
    EngineTest::TearDown();
  }
  // The proxy with the policy, every reply it passes held to kBytesPerSecond unless the
  // policy gave a rate of its own.
  void StartProxy(std::function<FaultProxy::Plan(const FaultProxy::Request&)> policy) {
    ASSERT_TRUE(proxy_.Start(server_.Port(), [policy](const FaultProxy::Request& r) {
      FaultProxy::Plan plan = policy(r);
      if (plan.bytesPerSecond == 0) plan.bytesPerSecond = kBytesPerSecond;
      return plan;
    }));
  }
  // The job, started; with quickClock it waits out its back-off and the segments' turns on a
  // fresh clock_, in milliseconds (QuickClock.h).
  CDownloadJob& StartJob(bool quickClock = false) {
    job_.reset();
    clock_.reset(quickClock ? new QuickClock : nullptr);
    job_.reset(new CDownloadJob(kSegments));
    job_->SetServerPort(proxy_.Port());
    if (clock_) clock_->Serve(*job_);
    EXPECT_TRUE(job_->AddItem(UrlOf("r.bin"), "", 0, 0, "", "", DigestOf(content_)));
    EXPECT_TRUE(job_->Start());
    return *job_;
  }
  // Until the job finished; false when it failed or the time ran out. Never a failure on the
  // way: a reply that is not the file must not end the job.
  bool Finishes(unsigned limitMs = 120000) {
    bool failed = false;
    bool finished = WaitUntil([&] {
      failed = failed || job_->IsFailed();
      return failed || job_->IsFinished();
    }, limitMs);
    EXPECT_FALSE(failed) << "the job ended failed, " << job_->GetFailure();
    return finished && !failed;
  }
  bool IsServed() { return DigestOfFile(InFolder("r.bin")) == DigestOf(content_); }
  // nginx's requests whose range starts inside [begin, end) (begin 0: also those without one).
  std::vector<int64_t> StartsWithin(Range range) {
    std::vector<int64_t> starts;
    for (const NginxServer::Request& r : server_.Requests()) {
      int64_t start = StartOf(r);
      if ((start < 0 && range.begin == 0) || (start >= range.begin && start < range.end))
        starts.push_back(start < 0 ? 0 : start);
    }
    return starts;
  }

  std::string content_;
  std::unique_ptr<QuickClock> clock_;  // outlives the job that waits on it
  std::unique_ptr<CDownloadJob> job_;
};

// Segment 2's first reply is the server's 206 with an HTML page for body: the asked start and
// the true total in its Content-Range, the body far short of the range. Only segment 2 asks
// again, from its range's start (the page was not taken for the file's bytes); the other three
// ranges are each asked once, their connections never stopped.
TEST_F(SegmentRecovery, OneRangeAnsweredWithHtmlCostsOnlyThatRange) {
  const Range struck = RangeOf(2);
  auto used = std::make_shared<std::atomic<int>>(0);
  StartProxy([=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart == struck.begin && used->fetch_add(1) == 0)
      plan.fault = Fault::AlteredRange;
    return plan;
  });
  CDownloadJob& job = StartJob();
  ASSERT_TRUE(Finishes());
  EXPECT_TRUE(IsServed());
  server_.WaitForRequests(kSegments + 1);
  for (int segment : {0, 1, 3}) {
    SCOPED_TRACE(segment);
    EXPECT_EQ(std::vector<int64_t>{RangeOf(segment).begin}, StartsWithin(RangeOf(segment)));
  }
  EXPECT_EQ((std::vector<int64_t>{struck.begin, struck.begin}), StartsWithin(struck));
  EXPECT_EQ(kSegments + 1, proxy_.Connections());
  EXPECT_EQ(kSegments, job.GetDownloader()->GetSegmentCount());
}

// After the server has answered 206s, segment 1's resume (after a pause) is answered with a
// 200: an HTML page, or the whole file as a server that ignored the range would send it. Once
// is a broken reply of that range alone: the same range is asked again and done, the file
// still in four ranges. The same range answered 200 twice in a row means the server ignores
// ranges: the whole file over one connection, as today.
TEST_F(SegmentRecovery, TwoHundredToOneResumedRangeAfter206s) {
  struct Case {
    const char* what;
    Fault fault;
    int times;         // resumes of segment 1 answered so
    bool oneConnection;
  };
  const Case cases[] = {
      {"an HTML page, once", Fault::Page, 1, false},
      {"the whole file, once", Fault::IgnoreRange, 1, false},
      {"the whole file, twice in a row", Fault::IgnoreRange, 2, true},
  };
  const Range resumed = RangeOf(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto paused = std::make_shared<std::atomic<bool>>(false);
    auto struck = std::make_shared<std::atomic<int>>(0);
    StartProxy([=](const FaultProxy::Request& r) {
      FaultProxy::Plan plan;
      bool resume = r.hasRange && r.rangeStart > resumed.begin && r.rangeStart < resumed.end;
      if (paused->load() && resume && struck->fetch_add(1) < c.times) plan.fault = c.fault;
      // The whole file asked again over one connection needs no holding back: nothing runs
      // beside it.
      if (paused->load() && !r.hasRange) plan.bytesPerSecond = kWholeFileBytesPerSecond;
      return plan;
    });
    CDownloadJob& job = StartJob(true);
    ASSERT_TRUE(WaitUntil([&] {
      const CHttpDownloader* d = job.GetDownloader();
      return d && d->GetSegmentCount() == kSegments && d->GetSegment(1).Received > 100000;
    }));
    job.Pause();
    *paused = true;
    job.Continue();
    ASSERT_TRUE(Finishes());
    EXPECT_TRUE(IsServed());
    EXPECT_EQ(c.oneConnection ? 1 : kSegments, job.GetDownloader()->GetSegmentCount());
    if (!c.oneConnection) {
      // The resume answered 200, then the same start asked again and served.
      std::vector<uint32_t> starts;
      for (const FaultProxy::Request& r : proxy_.Requests())
        if (r.hasRange && r.rangeStart > resumed.begin && r.rangeStart < resumed.end)
          starts.push_back(r.rangeStart);
      ASSERT_EQ(2u, starts.size());
      EXPECT_EQ(starts[0], starts[1]);
    }
    job_.reset();
    proxy_.Stop();
    sys::RemoveFile(InFolder("r.bin"));
  }
}

// A captive portal answers every request, the length request included, with its 128-byte
// login page (or a redirect to it): the job meets the network's condition and keeps trying
// under its back-off, and never counts the page against the package. Once the portal lets the
// line through, the file comes.
TEST_F(SegmentRecovery, PortalReplyIsTheNetworksAndNeverAContentFault) {
  for (Fault portal : {Fault::Page, Fault::PortalRedirect}) {
    SCOPED_TRACE(portal == Fault::Page ? "the login page" : "a redirect to it");
    auto up = std::make_shared<std::atomic<bool>>(true);
    StartProxy([=](const FaultProxy::Request&) {
      FaultProxy::Plan plan;
      if (up->load()) plan.fault = portal;
      return plan;
    });
    CDownloadJob& job = StartJob(true);
    bool failed = false;
    ASSERT_TRUE(WaitUntil([&] {
      failed = failed || job.IsFailed();
      return failed || job.GetProgress().Condition.load() == kNotTheFile;
    }, 30000));
    ASSERT_FALSE(failed);
    // Longer than three tries of the file: a job that took the page for the package would
    // have ended failed by now. Each try asks the proxy and then waits out its back-off.
    const size_t kTries = 8;
    ASSERT_TRUE(WaitUntil([&] {
      failed = failed || job.IsFailed() || job.IsFinished();
      return failed || (clock_->Waits().size() >= kTries && proxy_.Requests().size() >= kTries);
    }, 60000));
    ASSERT_FALSE(failed);
    EXPECT_EQ(kNotTheFile, job.GetProgress().Condition.load());
    EXPECT_FALSE(job.IsFailed() || job.IsFinished());
    *up = false;
    ASSERT_TRUE(Finishes());
    EXPECT_TRUE(IsServed());
    EXPECT_EQ(FailureNone, job.GetFailure());
    EXPECT_EQ(ConditionNormal, job.GetProgress().Condition.load());
    job_.reset();
    proxy_.Stop();
    sys::RemoveFile(InFolder("r.bin"));
  }
}

}  // namespace

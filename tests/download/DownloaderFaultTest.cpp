// The segmented transfer against a damaged server: the fault proxy between the engine and
// nginx cuts, stalls, downgrades or ignores ranges. Each case ends with the served file, byte
// for byte, or with a clean refusal; never with a damaged file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "download/HttpDownloader.h"
#include "download/route/ReceiveLimits.h"
#include "download/SegmentPlan.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

const uint32_t kSize = 4000000;
using Fault = FaultProxy::Fault;

class DownloaderFault : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    content_ = MakeContent(kSize, 11);
    Serve("g.bin", content_);
  }
  // The first request for segment `segment`'s range gets the plan; everything else passes.
  // Segment 0's first request is the length request, whose connection it reads on.
  void FaultFirstRequestOf(int segment, FaultProxy::Plan plan) {
    uint32_t begin, end;
    SegmentRange(kSize, 4, segment, &begin, &end);
    auto used = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
      bool target = r.rangeStart == begin && r.hasRange == (begin != 0);
      if (target && used->fetch_add(1) == 0) return plan;
      return FaultProxy::Plan();
    }));
  }
  bool Begin(CHttpDownloader& d) {
    return d.BeginDownload(TargetOn(proxy_.Port(), UrlOf("g.bin")), InFolder("g.bin"), 4);
  }
  static bool Settled(const CHttpDownloader& d) {
    return WaitUntil([&] { return d.IsComplete() || d.HasFailedSegment(); });
  }
  // What the job does with a failed segment: stop every worker and start them again.
  static bool Restart(CHttpDownloader& d) {
    d.StopWorkers();
    d.ResumeWorkers();
    return Settled(d) && d.IsComplete();
  }
  bool MergedIsServed() { return DigestOfFile(InFolder("g.bin")) == DigestOf(content_); }
  uint32_t RangeStartOfLastRequest() { return proxy_.Requests().back().rangeStart; }

  std::string content_;
};

FaultProxy::Plan Make(Fault fault, int64_t byteCount = 0) {
  FaultProxy::Plan plan;
  plan.fault = fault;
  plan.byteCount = byteCount;
  return plan;
}

// A cut leaves a short part that the resume continues from, also on the length request's
// connection, which segment 0 reads on; an HTTP/1.0 reply leaves nothing.
TEST_F(DownloaderFault, BrokenSegmentFailsThenResumesFromItsPart) {
  struct Case {
    const char* what;
    int segment;
    FaultProxy::Plan plan;
    uint32_t partAfterFault;
  };
  const Case cases[] = {
      {"cut in the middle of a range", 2, Make(Fault::CutAfter, 100000), 100000},
      {"HTTP/1.0 reply", 3, Make(Fault::Http10), 0},
      {"cut before the first body byte", 3, Make(Fault::CutAfter, 0), 0},
      {"length request's connection cut in segment 0", 0, Make(Fault::CutAfter, 70000), 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultFirstRequestOf(c.segment, c.plan);
    CHttpDownloader d;
    // A worker that fails at once makes the start itself report the failure.
    bool begun = Begin(d);
    ASSERT_TRUE(begun || d.HasFailedSegment());
    ASSERT_TRUE(Settled(d));
    ASSERT_TRUE(d.HasFailedSegment());
    ASSERT_TRUE(WaitUntil([&] {
      for (int i = 0; i < 4; ++i)
        if (i != c.segment && d.GetSegment(i).State != SegmentComplete) return false;
      return true;
    }));
    CHttpDownloader::SegmentView broken = d.GetSegment(c.segment);
    EXPECT_EQ(SegmentFailed, broken.State);
    EXPECT_EQ(c.partAfterFault, broken.Received);
    EXPECT_FALSE(d.IsComplete());
    EXPECT_FALSE(d.Merge(""));
    EXPECT_FALSE(sys::PathExists(InFolder("g.bin")));

    ASSERT_TRUE(Restart(d));
    EXPECT_EQ(broken.Begin + c.partAfterFault, RangeStartOfLastRequest());
    ASSERT_TRUE(d.Merge(""));
    EXPECT_TRUE(MergedIsServed());
    ASSERT_TRUE(d.StopAndDeleteParts());
    sys::RemoveFile(InFolder("g.bin"));
    proxy_.Stop();
  }
}

// The length request's connection goes on as segment 0; a server that ends it after the
// header (it answered the length and nothing more) costs segment 0 nothing: it asks on a
// connection of its own, without a Range line, as it would have anyway.
TEST_F(DownloaderFault, LengthConnectionEndedAfterItsHeaderLetsSegmentZeroAskItself) {
  FaultFirstRequestOf(0, Make(Fault::CutAfter, 0));
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d));
  ASSERT_TRUE(Settled(d));
  ASSERT_TRUE(d.IsComplete());
  ASSERT_TRUE(d.Merge(""));
  EXPECT_TRUE(MergedIsServed());
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_EQ(5u, requests.size());
  int unranged = 0;
  for (const FaultProxy::Request& r : requests) unranged += !r.hasRange;
  EXPECT_EQ(2, unranged);
}

// A server that ignores the Range line sends the file from its first byte: those bytes must
// not land at the range's offset. The segments fail with nothing written.
TEST_F(DownloaderFault, WholeFileAnswerToARangedRequestFailsTheSegment) {
  auto ignoring = std::make_shared<std::atomic<int>>(1);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    return r.hasRange && ignoring->load() ? Make(Fault::IgnoreRange) : FaultProxy::Plan();
  }));
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d) || d.HasFailedSegment());
  ASSERT_TRUE(WaitUntil([&] {
    int failed = 0;
    for (int i = 1; i < 4; ++i) failed += d.GetSegment(i).State == SegmentFailed;
    return failed == 3 && d.GetSegment(0).State == SegmentComplete;
  }));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(0, sys::FileSize(d.GetSegment(i).PartPath)) << i;
  EXPECT_FALSE(d.Merge(""));
  EXPECT_FALSE(sys::PathExists(InFolder("g.bin")));

  ignoring->store(0);
  ASSERT_TRUE(Restart(d));
  ASSERT_TRUE(d.Merge(""));
  EXPECT_TRUE(MergedIsServed());
}

// A 206 must answer the range that was asked: one that starts 100 bytes early, or at byte 0,
// fails its segment with nothing written, and the downloader says that ranges cannot be used.
TEST_F(DownloaderFault, PartialReplyForAnotherRangeFailsTheSegmentWithNothingWritten) {
  uint32_t begin, end;
  SegmentRange(kSize, 4, 2, &begin, &end);
  const uint32_t starts[] = {begin - 100, 0};
  for (uint32_t start : starts) {
    SCOPED_TRACE(start);
    FaultProxy::Plan plan = Make(Fault::ShiftRange);
    plan.rangeFrom = start;
    FaultFirstRequestOf(2, plan);
    CHttpDownloader d;
    ASSERT_TRUE(Begin(d) || d.HasFailedSegment());
    ASSERT_TRUE(WaitUntil([&] { return d.GetSegment(2).State == SegmentFailed; }));
    EXPECT_EQ(::Fault::RangesIgnored, d.GetSegment(2).Met.What);
    EXPECT_EQ(0u, d.GetSegment(2).Received);
    EXPECT_LE(sys::FileSize(d.GetSegment(2).PartPath), 0);
    d.StopAndDeleteParts();
    proxy_.Stop();
  }
}

// Limits short enough that the slow cases below take seconds: the rules are the same at the
// real limits (15 s, 1 KiB in 30 s), which KibibyteEverySixSeconds… runs natively.
ReceiveLimits ShortLimits() {
  ReceiveLimits limits;
  limits.HeaderMs = 1000;
  limits.LowSpeedWindowMs = 3000;
  limits.LowSpeedBytes = 1024;
  return limits;
}

FaultProxy::Plan Trickled(Fault fault, unsigned everyMs, uint32_t step = 1,
                          int64_t byteCount = 0) {
  FaultProxy::Plan plan = Make(fault, byteCount);
  plan.trickleMs = everyMs;
  plan.trickleBytes = step;
  return plan;
}

// Silence alone breaks nothing: a header awaited fails at its deadline, however it trickles
// or stays silent; a body breaks its segment only under the low-speed rule, measured from the
// last time a kibibyte had come together, and the segment then resumes from its part. Body
// cases are played on segment 1, header cases on the length request.
TEST_F(DownloaderFault, SilenceAndTrickleUnderTheReceiveLimits) {
  struct Case {
    const char* what;
    int segment;
    FaultProxy::Plan plan;
    bool breaks;
  };
  const Case cases[] = {
      {"header trickled a byte every 300 ms", 0, Trickled(Fault::TrickleHeader, 300), true},
      {"header never comes", 0, Trickled(Fault::TrickleHeader, 60000), true},
      {"body trickled a byte every 100 ms", 1, Trickled(Fault::TrickleBody, 100), true},
      {"body silent after 50000 bytes", 1, Make(Fault::StallAfter, 50000), true},
      {"body silent a second between kibibytes", 1,
       Trickled(Fault::TrickleBody, 1000, 1024, 4 * 1024), false},
  };
  const ReceiveLimits limits = ShortLimits();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultFirstRequestOf(c.segment, c.plan);
    CHttpDownloader d;
    d.SetReceiveLimits(limits);
    uint32_t before = sys::TickCount();
    bool begun = Begin(d);
    if (c.segment == 0) {
      // The header's deadline ends the length request, long before the server would finish.
      uint32_t took = sys::TickCount() - before;
      EXPECT_FALSE(begun);
      EXPECT_GE(took, limits.HeaderMs - 100);
      EXPECT_LT(took, 10000u);
      EXPECT_EQ(0, d.GetSegmentCount());
      proxy_.Stop();
      continue;
    }
    ASSERT_TRUE(begun);
    ASSERT_TRUE(Settled(d));
    CHttpDownloader::SegmentView s = d.GetSegment(c.segment);
    if (!c.breaks) {
      EXPECT_TRUE(d.IsComplete());
      // The trickle was waited out, longer than one window.
      EXPECT_GE(sys::TickCount() - before, limits.LowSpeedWindowMs);
    } else {
      EXPECT_EQ(SegmentFailed, s.State);
      EXPECT_GE(sys::TickCount() - before, limits.LowSpeedWindowMs - 100);
      ASSERT_TRUE(Restart(d));
      EXPECT_EQ(s.Begin + s.Received, RangeStartOfLastRequest());
    }
    ASSERT_TRUE(d.Merge(""));
    EXPECT_TRUE(MergedIsServed());
    ASSERT_TRUE(d.StopAndDeleteParts());
    sys::RemoveFile(InFolder("g.bin"));
    proxy_.Stop();
  }
}

// At a file's start the second segment waits four times the header's deadline for its header,
// so that on a slow line a second connection gets through the queue the first one fills; the
// other segments keep the deadline. In each case the first request of one segment has its
// reply held back for 4.5 s (a byte a second, then the rest at once) under a 2.5 s deadline.
TEST_F(DownloaderFault, SecondSegmentAloneWaitsLongerForItsFirstHeader) {
  ReceiveLimits limits = ShortLimits();
  limits.HeaderMs = 2500;
  const uint32_t heldMs = 4500;
  for (int segment : {1, 2}) {
    SCOPED_TRACE(segment);
    uint32_t begin, end;
    SegmentRange(kSize, 4, segment, &begin, &end);
    auto used = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
      FaultProxy::Plan plan;
      if (r.hasRange && r.rangeStart == begin && used->fetch_add(1) == 0) {
        uint32_t asked = r.tick;
        plan.countHeader = true;
        plan.trickleBytes = 1;
        plan.trickleMs = 1000;
        plan.gate = [asked, heldMs] { return sys::TickCount() - asked < heldMs ? 0 : -1; };
      }
      return plan;
    }));
    CHttpDownloader d;
    d.SetReceiveLimits(limits);
    ASSERT_TRUE(Begin(d));
    ASSERT_TRUE(Settled(d));
    if (segment == 1) {
      EXPECT_TRUE(d.IsComplete());
      // The length request, which segment 0 reads on, and one for each other range.
      EXPECT_EQ(4u, proxy_.Requests().size());
    } else {
      EXPECT_EQ(SegmentFailed, d.GetSegment(2).State);
      EXPECT_EQ(0u, d.GetSegment(2).Received);
      ASSERT_TRUE(Restart(d));
    }
    ASSERT_TRUE(d.Merge(""));
    EXPECT_TRUE(MergedIsServed());
    ASSERT_TRUE(d.StopAndDeleteParts());
    sys::RemoveFile(InFolder("g.bin"));
    proxy_.Stop();
  }
}

// Segment 1 gets a kibibyte every 6 s, longer than any receive used to wait (the sockets' own
// timeout), and keeps its connection; segment 2 falls silent and breaks one low-speed window
// later, while segment 1 is still going; segment 1 then completes on its one request. Natively
// at the real limits (a 30 s window, six kibibytes trickled); the other trees keep the 6 s
// steps under a 9 s window with two kibibytes, which shows the same in a third of the time.
TEST_F(DownloaderFault, KibibyteEverySixSecondsKeepsItsSegmentWhileSilenceBreaksOne) {
#ifdef RECEIVE_LIMITS_IN_REAL_TIME
  const ReceiveLimits limits;
  const int64_t trickled = 6 * 1024;
#else
  ReceiveLimits limits;
  limits.LowSpeedWindowMs = 9000;
  const int64_t trickled = 2 * 1024;
#endif
  uint32_t begin1, end1, begin2, end2;
  SegmentRange(kSize, 4, 1, &begin1, &end1);
  SegmentRange(kSize, 4, 2, &begin2, &end2);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    if (r.hasRange && r.rangeStart == begin1)
      return Trickled(Fault::TrickleBody, 6000, 1024, trickled);
    if (r.hasRange && r.rangeStart == begin2) return Make(Fault::StallAfter, 50000);
    return FaultProxy::Plan();
  }));
  CHttpDownloader d;
  d.SetReceiveLimits(limits);
  uint32_t before = sys::TickCount();
  ASSERT_TRUE(Begin(d));
  ASSERT_TRUE(WaitUntil([&] { return d.GetSegment(2).State == SegmentFailed; },
                        limits.LowSpeedWindowMs + 15000));
  EXPECT_GE(sys::TickCount() - before, limits.LowSpeedWindowMs);
  EXPECT_EQ(SegmentRunning, d.GetSegment(1).State);
  EXPECT_EQ(50000u, d.GetSegment(2).Received);
  ASSERT_TRUE(WaitUntil([&] { return d.GetSegment(1).State != SegmentRunning; }));
  EXPECT_EQ(SegmentComplete, d.GetSegment(1).State);
  ASSERT_TRUE(Restart(d));
  EXPECT_EQ(begin2 + 50000, RangeStartOfLastRequest());
  int asked1 = 0;
  for (const FaultProxy::Request& r : proxy_.Requests()) asked1 += r.rangeStart == begin1;
  EXPECT_EQ(1, asked1);
  ASSERT_TRUE(d.Merge(""));
  EXPECT_TRUE(MergedIsServed());
}

// Without a check, parts fetched from two versions of a file join into a file that is neither:
// this is what the job's digest check is for.
TEST_F(DownloaderFault, FileChangedBetweenSegmentsIsNotNoticedHere) {
  Serve("g-changed.bin", MakeContent(kSize, 12));
  FaultProxy::Plan changed;
  changed.path = "/download/g-changed.bin";
  FaultFirstRequestOf(2, changed);
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d));
  ASSERT_TRUE(Settled(d));
  ASSERT_TRUE(d.IsComplete());
  ASSERT_TRUE(d.Merge(""));
  EXPECT_EQ(int64_t(kSize), sys::FileSize(InFolder("g.bin")));
  EXPECT_FALSE(MergedIsServed());
}

#ifndef _WIN32
// A part file that cannot grow (here a file-size limit, as a full disk would) fails its
// segment; the part, which may have lost bytes in the stream's buffer, is emptied. No merged
// file comes of it; once there is room the transfer completes.
TEST_F(DownloaderFault, PartThatCannotBeWrittenNeverYieldsADamagedFile) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit original;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &original));
  rlimit tight = original;
  tight.rlim_cur = 300000;
  ASSERT_TRUE(proxy_.Start(server_.Port()));
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tight));
  CHttpDownloader d;
  // A segment fills its part past the limit within a few 64 KiB receives, so the start itself
  // may already report a failed segment; the segments are made either way.
  Begin(d);
  ASSERT_EQ(4, d.GetSegmentCount());
  bool settled = WaitUntil([&] {
    for (int i = 0; i < 4; ++i)
      if (d.GetSegment(i).State != SegmentFailed) return false;
    return true;
  });
  EXPECT_TRUE(settled);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(::Fault::Disk, d.GetSegment(i).Met.What) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, sys::FileSize(d.GetSegment(i).PartPath)) << i;
  EXPECT_FALSE(d.Merge(""));
  EXPECT_FALSE(sys::PathExists(InFolder("g.bin")));

  // Parts complete, but the destination cannot be written whole: no damaged copy stays.
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &original));
  ASSERT_TRUE(Restart(d));
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tight));
  EXPECT_FALSE(d.Merge(""));
  EXPECT_FALSE(d.HasFailedSegment());
  EXPECT_FALSE(sys::PathExists(InFolder("g.bin")));

  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &original));
  ASSERT_TRUE(d.Merge(""));
  EXPECT_TRUE(MergedIsServed());
}
#endif

// Replies whose field names are all in lower case, as proxies that translate from HTTP/2 send
// them: the file downloads. A 206 whose lower-case Content-Range names another range, or whose
// body is chunked, is refused, never written at the offset asked.
TEST_F(DownloaderFault, FieldNamesInLowerCase) {
  struct Case {
    const char* what;
    const char* wrongReply;  // the first reply to segment 2's range, or none
  };
  const Case cases[] = {
      {"every reply in lower case", nullptr},
      {"a lower-case range that is another one",
       "HTTP/1.1 206 Partial Content\r\ncontent-range: bytes 0-999/4000000\r\n"
       "content-length: 1000\r\n\r\n"},
      {"a chunked 206", "HTTP/1.1 206 Partial Content\r\ncontent-range: bytes 2000000-2999999/"
                        "4000000\r\ntransfer-encoding: chunked\r\n\r\n3e8\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t begin2, end2;
    SegmentRange(kSize, 4, 2, &begin2, &end2);
    auto wrongSent = std::make_shared<std::atomic<int>>(0);
    std::string content = content_;
    const char* wrong = c.wrongReply;
    proxy_.Stop();
    ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
      FaultProxy::Plan plan;
      plan.fault = Fault::Reply;
      if (wrong && r.rangeStart == begin2 && wrongSent->fetch_add(1) == 0) {
        plan.reply = std::string(wrong) + content.substr(0, 1000);
        return plan;
      }
      std::string body = content.substr(r.rangeStart);
      plan.reply = r.hasRange ? "HTTP/1.1 206 Partial Content\r\ncontent-range: bytes " +
                                    std::to_string(r.rangeStart) + "-" +
                                    std::to_string(kSize - 1) + "/" + std::to_string(kSize) +
                                    "\r\n"
                              : "HTTP/1.1 200 OK\r\n";
      plan.reply += "content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      return plan;
    }));
    CHttpDownloader d;
    // The wrong reply is short: it may break segment 2 before the start has returned, and the
    // start then reports the failed segment. The segments are made either way.
    bool begun = Begin(d);
    ASSERT_TRUE(begun || (wrong && d.GetSegmentCount() == 4));
    EXPECT_EQ(kSize, d.GetTotalSize());
    ASSERT_TRUE(Settled(d));
    if (wrong) {
      ASSERT_TRUE(d.HasFailedSegment());
      EXPECT_EQ(::Fault::RangesIgnored, d.GetSegment(2).Met.What);
      EXPECT_EQ(0u, d.GetSegment(2).Received);
      ASSERT_TRUE(Restart(d));
    }
    ASSERT_TRUE(d.Merge(InFolder("g.bin")));
    EXPECT_TRUE(MergedIsServed());
    d.StopAndDeleteParts();
    sys::RemoveFile(InFolder("g.bin"));
  }
}

}  // namespace

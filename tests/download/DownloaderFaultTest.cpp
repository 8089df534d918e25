// The segmented transfer against a damaged server: the fault proxy between the engine and
// nginx cuts, stalls, downgrades or ignores ranges. Each case ends with the served file, byte
// for byte, or with a clean refusal; never with a damaged file.
#include <gtest/gtest.h>

#include <cstdio>

#include "download/HttpDownloader.h"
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
  void FaultFirstRequestOf(int segment, FaultProxy::Plan plan) {
    uint32_t begin, end;
    SegmentRange(kSize, 4, segment, &begin, &end);
    auto used = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
      bool target = r.index > 0 && r.rangeStart == begin && r.hasRange == (begin != 0);
      if (target && used->fetch_add(1) == 0) return plan;
      return FaultProxy::Plan();
    }));
  }
  bool Begin(CHttpDownloader& d) {
    d.SetServerPort(proxy_.Port());
    return d.BeginDownload("127.0.0.1", FolderUrl(), "g.bin", InFolder("g.bin"), 4);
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

FaultProxy::Plan Make(Fault fault, int64_t bytes = 0) {
  FaultProxy::Plan plan;
  plan.fault = fault;
  plan.bytes = bytes;
  return plan;
}

// Cut and stall leave a short part that the resume continues from; an HTTP/1.0 reply leaves
// nothing. The stall case waits out the 5-second receive time-out.
TEST_F(DownloaderFault, BrokenSegmentFailsThenResumesFromItsPart) {
  struct Case {
    const char* what;
    int segment;
    FaultProxy::Plan plan;
    uint32_t partAfterFault;
  };
  const Case cases[] = {
      {"cut in the middle of a range", 2, Make(Fault::CutAfter, 100000), 100000},
      {"stall past the receive time-out", 1, Make(Fault::StallAfter, 50000), 50000},
      {"HTTP/1.0 reply", 3, Make(Fault::Http10), 0},
      {"cut before the first body byte", 0, Make(Fault::CutAfter, 0), 0},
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
  const int64_t starts[] = {int64_t(begin) - 100, 0};
  for (int64_t start : starts) {
    SCOPED_TRACE(start);
    FaultProxy::Plan plan = Make(Fault::ShiftRange, start);
    FaultFirstRequestOf(2, plan);
    CHttpDownloader d;
    ASSERT_TRUE(Begin(d) || d.HasFailedSegment());
    ASSERT_TRUE(WaitUntil([&] { return d.GetSegment(2).State == SegmentFailed; }));
    EXPECT_TRUE(d.RangesIgnored());
    EXPECT_EQ(0u, d.GetSegment(2).Received);
    EXPECT_LE(sys::FileSize(d.GetSegment(2).PartPath), 0);
    d.StopAndDeleteParts();
    proxy_.Stop();
  }
}

// A header trickled a byte every 4 s (under the 5-second receive time-out) fails its request
// once 15 s have passed since it was sent, not when the server is done.
TEST_F(DownloaderFault, HeaderTrickledByteByByteFailsAfterFifteenSeconds) {
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request&) {
    FaultProxy::Plan plan = Make(Fault::TrickleHeader);
    plan.trickleMs = 4000;
    return plan;
  }));
  CHttpDownloader d;
  uint32_t before = sys::TickCount();
  EXPECT_FALSE(Begin(d));
  uint32_t took = sys::TickCount() - before;
  EXPECT_GE(took, 14500u);
  EXPECT_LE(took, 17000u);
  EXPECT_EQ(0, d.GetSegmentCount());
}

// A body trickled a byte every 200 ms keeps every receive inside its time-out, but under
// 1 KiB in 30 s counts as broken: the segment fails, and resumes from what it has.
TEST_F(DownloaderFault, BodyTrickledUnderAKibibyteInThirtySecondsBreaksItsSegment) {
  FaultProxy::Plan plan = Make(Fault::TrickleBody);
  plan.trickleMs = 200;
  FaultFirstRequestOf(1, plan);
  CHttpDownloader d;
  uint32_t before = sys::TickCount();
  ASSERT_TRUE(Begin(d));
  ASSERT_TRUE(WaitUntil([&] { return d.GetSegment(1).State == SegmentFailed; }, 45000));
  uint32_t took = sys::TickCount() - before;
  EXPECT_GE(took, 30000u);
  EXPECT_LE(took, 36000u);
  CHttpDownloader::SegmentView broken = d.GetSegment(1);
  EXPECT_GT(broken.Received, 0u);
  EXPECT_LT(broken.Received, 1024u);
  ASSERT_TRUE(Restart(d));
  EXPECT_EQ(broken.Begin + broken.Received, RangeStartOfLastRequest());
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
  EXPECT_TRUE(d.HasDiskFault());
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

}  // namespace

// Pause, continue and stop of a job, in every phase: while the length is asked for, while the
// segments run or wait for their restart, between two files, and while a program runs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "download/DownloadJob.h"
#include "sys/Files.h"
#include "tests/download/JobTestSupport.h"

namespace {

// Stop while a program runs: the job stops waiting, the program keeps running.
TEST_F(Job, StopDuringTheRunPhaseLeavesTheProgramRunning) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  CDownloadJob& job = StartJob(server_.Port(), {{"A.exe", "", 1, "/WAIT"}});
  ASSERT_TRUE(WaitUntil([&] { return RunLog().size() == 1; }));
  EXPECT_EQ(ItemRunning, job.GetItem(0).State.load());
  EXPECT_TRUE(job.Stop());
  EXPECT_EQ(ItemFailed, job.GetItem(0).State.load());
  ASSERT_TRUE(WriteWholeFile(InFolder("release"), ""));
  EXPECT_TRUE(WaitUntil([&] { return RunLog().size() == 2; }));
}

// Pause stops every segment with its part in place; continue finishes from the parts.
TEST_F(Job, PauseAndContinueResumeEverySegmentFromItsPart) {
  std::string content = MakeContent(3000000, 22);
  Serve("p.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  StartSlowProxy(fast);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"p.bin", DigestOf(content)}});
  // All four segments seen asking by the proxy, so that every later request is the resume's.
  ASSERT_TRUE(WaitUntil([&] {
    return job.GetProgress().TotalReceived.load() > 40000 && proxy_.Requests().size() >= 4;
  }));
  ASSERT_TRUE(job.Pause());
  const CHttpDownloader* d = job.GetDownloader();
  std::vector<uint32_t> resumeAt = ExpectStoppedWithTheirParts(*d);
  size_t before = proxy_.Requests().size();
  fast->store(1);
  ASSERT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("p.bin")));
  EXPECT_EQ(resumeAt, RangeStartsSince(proxy_, before));
  EXPECT_FALSE(job.Continue());
}

// A pause that comes while broken segments wait for their restart holds: the job does not
// start the workers again behind the user's back. (The job resumes the workers before it shows
// the item as downloading again, so at that moment they must still be stopped.)
TEST_F(Job, PauseDuringARestartIsNotUndoneByTheRestart) {
  std::string content = MakeContent(2000000, 31);
  Serve("q.bin", content);
  // Segment 2 breaks again on every restart while `cutting` is set, so the item keeps coming
  // back to its restart pause and the pause below is sure to meet one.
  auto cutting = std::make_shared<std::atomic<int>>(1);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart >= 1000000 && r.rangeStart < 1500000 && cutting->load()) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 1000;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"q.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetItem(0).State.load() == ItemFailed; }));
  ASSERT_TRUE(job.Pause());
  ASSERT_TRUE(WaitUntil([&] { return job.GetItem(0).State.load() == ItemDownloading; }));
  const CHttpDownloader* d = job.GetDownloader();
  for (int i = 0; i < 4; ++i) {
    int32_t state = d->GetSegment(i).State;
    EXPECT_TRUE(state == SegmentStopped || state == SegmentComplete) << i << ": " << state;
  }
  EXPECT_FALSE(d->IsComplete());
  cutting->store(0);
  ASSERT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("q.bin")));
}

// Continue without a pause must not give a running segment a second worker (two writers would
// tear its part): no request beyond the four of one start.
TEST_F(Job, ContinueWhileRunningStartsNoSecondWorker) {
  std::string content = MakeContent(2000000, 32);
  Serve("w.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  StartSlowProxy(fast);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"w.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetProgress().TotalReceived.load() > 20000; }));
  EXPECT_TRUE(job.Continue());
  fast->store(1);
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("w.bin")));
  EXPECT_EQ(4u, proxy_.Requests().size());
}

// Stop mid-download keeps the parts; the item is pending again and a new start completes it.
TEST_F(Job, StopDuringADownloadKeepsThePartsAndAStartCompletesIt) {
  std::string content = MakeContent(3000000, 23);
  Serve("s.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  StartSlowProxy(fast);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"s.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetProgress().TotalReceived.load() > 20000; }));
  EXPECT_TRUE(job.Stop());
  EXPECT_FALSE(FilesIn(Folder()).empty());  // the parts stay, for the next start to resume
  EXPECT_EQ(ItemPending, job.GetItem(0).State.load());
  EXPECT_FALSE(job.IsFinished());

  fast->store(1);
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("s.bin")));
}

// A pause pressed between two files (the first complete, the second not yet begun) holds: the
// second file's segments stop as soon as they begin, and continue completes it.
TEST_F(Job, PauseBetweenTwoFilesHoldsForTheNextFile) {
  std::string first = MakeContent(30000, 44), second = MakeContent(400000, 45);
  Serve("p1.bin", first);
  Serve("p2.bin", second);
  // p2's first length request is refused, so the job sits between the files (p1 complete, p2
  // not begun) for its one-second back-off: the pause lands there.
  auto lengthAsked = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.target.find("/p2.bin") != std::string::npos && !lengthAsked->exchange(1)) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 503;
    }
    return plan;
  }));
  CDownloadJob& job =
      StartJob(proxy_.Port(), {{"p1.bin", DigestOf(first)}, {"p2.bin", DigestOf(second)}});
  ASSERT_TRUE(WaitUntil([&] {
    for (const FaultProxy::Request& r : proxy_.Requests())
      if (r.target.find("/p2.bin") != std::string::npos) return true;
    return false;
  }));
  ASSERT_EQ(ItemDone, job.GetItem(0).State.load());
  EXPECT_TRUE(job.Pause());
  ASSERT_TRUE(WaitUntil([&] {
    const CHttpDownloader* d = job.GetDownloader();
    return d && d->GetSegmentCount() == 4 && job.GetItem(1).State.load() == ItemDownloading;
  }));
  sys::SleepMs(1000);
  const uint32_t held = job.GetProgress().TotalReceived.load();
  sys::SleepMs(1000);
  EXPECT_EQ(held, job.GetProgress().TotalReceived.load()) << "the second file went on while paused";
  EXPECT_FALSE(job.IsFinished());
  EXPECT_TRUE(job.Continue());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(second), DigestOfFile(InFolder("p2.bin")));
}

// Stop while the server trickles the length request's header, and pause while it trickles a
// segment's body, a byte every 4 s: both return at once, not when the server lets them.
TEST_F(Job, StopAndPauseReturnAtOnceWhateverTheServerDoes) {
  std::string content = MakeContent(400000, 41);
  Serve("x.bin", content);
  auto trickleBody = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    plan.trickleMs = 4000;
    if (!trickleBody->load()) plan.fault = FaultProxy::Fault::TrickleHeader;
    else if (r.hasRange) plan.fault = FaultProxy::Fault::TrickleBody;
    return plan;
  }));
  {
    CDownloadJob& job = StartJob(proxy_.Port(), {{"x.bin"}});
    ASSERT_TRUE(WaitUntil([&] { return proxy_.Requests().size() == 1; }));
    sys::SleepMs(500);  // the header is on its way
    uint32_t before = sys::TickCount();
    EXPECT_TRUE(job.Stop());
    EXPECT_LT(sys::TickCount() - before, 2000u);
  }
  trickleBody->store(1);
  CDownloadJob& job = StartJob(proxy_.Port(), {{"x.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return job.GetItem(0).State.load() == ItemDownloading; }));
  ASSERT_TRUE(WaitUntil([&] { return proxy_.Requests().size() >= 5; }));
  sys::SleepMs(500);
  uint32_t before = sys::TickCount();
  EXPECT_TRUE(job.Pause());
  EXPECT_LT(sys::TickCount() - before, 2000u);
  before = sys::TickCount();
  EXPECT_TRUE(job.Stop());
  EXPECT_LT(sys::TickCount() - before, 2000u);
}

}  // namespace

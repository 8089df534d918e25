// The job's faults while the segments run: broken connections resumed from their parts, files
// that change or shrink on the server, the check, servers that ignore ranges, the disk, and
// the back-off between tries (on the job's clock seam, QuickClock.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "download/DownloadJob.h"
#include "download/SegmentPlan.h"
#include "sys/Files.h"
#include "tests/download/JobTestSupport.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

// A disk fault ends the job at its fourth in a row: the job waited after each of the three
// before.
const size_t kWaitsBeforeADiskFailure = 3;

// A connection cut in the middle of a range: the job stops and resumes the workers, and the
// broken segment continues from its part.
TEST_F(Job, BrokenSegmentIsRestartedFromItsPart) {
  std::string content = MakeContent(2000000, 25);
  Serve("k.bin", content);
  uint32_t begin2, end2;
  SegmentRange(2000000, 4, 2, &begin2, &end2);
  auto cut = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart == begin2 && cut->fetch_add(1) == 0) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 77777;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"k.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("k.bin")));
  EXPECT_TRUE(ProxyWasAskedFrom(begin2 + 77777));
  ExpectStarts(1, 1);  // one start, one resume
  ExpectNoPartFiles();
}

// The file changes on the server between two segments: the merged file fails its check, is
// thrown away with its parts, and the item starts over and ends identical.
TEST_F(Job, FileChangedBetweenSegmentsIsCaughtByTheCheckAndFetchedAgain) {
  std::string content = MakeContent(2000000, 26);
  Serve("v.bin", content);
  Serve("v-changed.bin", MakeContent(2000000, 27));
  auto changed = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart == 1000000 && changed->fetch_add(1) == 0)
      plan.path = "/download/v-changed.bin";
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"v.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("v.bin")));
  EXPECT_EQ(2u, LengthRequests());  // started twice
  ExpectNoPartFiles();
}

// The file on the server shrinks after its length was asked (here the length request is shown
// a longer version): the last ranges lie past its end and are refused with 416. Resuming them
// could never complete, so the item starts over and ends with the served file. The refusal is
// forgotten once it has started over: a later cut resumes from its part like any other.
TEST_F(Job, FileThatShrankAfterItsLengthWasAskedStartsOver) {
  std::string content = MakeContent(1500000, 36);
  Serve("y.bin", content);
  Serve("y-longer.bin", MakeContent(2000000, 37));
  uint32_t begin2, end2;
  SegmentRange(1500000, 4, 2, &begin2, &end2);
  auto cut = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.index == 0) plan.path = "/download/y-longer.bin";
    if (r.hasRange && r.rangeStart == begin2 && cut->fetch_add(1) == 0) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 10000;
    }
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"y.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job, 60000));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("y.bin")));
  EXPECT_EQ(1500000u, job.GetItem(0).Size.load());
  ExpectStarts(2, 1);  // two starts (none after the cut), one resume
  EXPECT_TRUE(ProxyWasAskedFrom(begin2 + 10000));
}

// A file that never matches its pinned digest (the server holds another version) is fetched
// three times, never run, and the job ends failed with the mismatch as its reason.
TEST_F(Job, FileThatFailsItsCheckThreeTimesEndsTheJob) {
  std::string program = RecorderProgram();
  Serve("A.exe", program);
  ASSERT_TRUE(proxy_.Start(server_.Port()));
  QuickClock clock;
  CDownloadJob& job = StartJob(proxy_.Port(), {{"A.exe", DigestOf(program + "x"), 1}}, 4, &clock);
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
  EXPECT_EQ(FailurePackageMismatch, job.GetFailure());
  EXPECT_EQ(0, job.GetFailedItemIndex());
  EXPECT_FALSE(job.IsFinished());
  EXPECT_EQ(3u, LengthRequests());  // three starts, each segment 0 on its length request
  EXPECT_TRUE(RunLog().empty());
  EXPECT_FALSE(sys::PathExists(InFolder("A.exe")));
  EXPECT_EQ(ItemPending, job.GetItem(0).State.load());
}

// Failures that bring no new byte wait 1 s, then twice as long each time (±20%); bytes flowing
// start the waits over. One connection: a refused length request, a length request whose
// connection closes after its header (so the segment asks on its own at once), two
// connections cut before their first byte, one cut after 50000 bytes, then the rest. The
// waits are the ones the job asked of its clock.
TEST_F(Job, RetriesWaitLongerEachTimeAndStartOverOnceBytesFlow) {
  std::string content = MakeContent(200000, 38);
  Serve("b.bin", content);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.index == 0) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 503;
    } else if (r.index >= 1 && r.index <= 3) {
      plan.fault = FaultProxy::Fault::CutAfter;
    } else if (r.index == 4) {
      plan.fault = FaultProxy::Fault::CutAfter;
      plan.byteCount = 50000;
    }
    return plan;
  }));
  QuickClock clock;
  CDownloadJob& job = StartJob(proxy_.Port(), {{"b.bin", DigestOf(content)}}, 1, &clock);
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("b.bin")));
  EXPECT_EQ(6u, proxy_.Requests().size());
  // After the 503, after each of the two cuts before a byte, and after the cut that brought
  // bytes: the last one is the first step again.
  const unsigned steps[] = {1000, 2000, 4000, 1000};
  const int32_t shown[] = {ConditionServerAnswered, ConditionNoConnection,
                           ConditionNoConnection, ConditionNoConnection};
  std::vector<QuickClock::Waited> waits = clock.Waits();
  ASSERT_EQ(4u, waits.size());
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(waits[i].ms, steps[i] * 8 / 10) << i;
    EXPECT_LE(waits[i].ms, steps[i] * 12 / 10) << i;
    EXPECT_EQ(shown[i], waits[i].condition) << i;
  }
}

// A server (or a cache between) that ignores ranges: the ranged segments fail with nothing
// written, and the item falls back to one connection for the whole file, which completes.
TEST_F(Job, ServerThatIgnoresRangesGivesTheFileThroughOneConnection) {
  std::string content = MakeContent(2000000, 39);
  Serve("i.bin", content);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange) plan.fault = FaultProxy::Fault::IgnoreRange;
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"i.bin", DigestOf(content)}});
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("i.bin")));
  EXPECT_EQ(1, job.GetDownloader()->GetSegmentCount());
  ExpectNoPartFiles();
  // The one connection, accepted last (the first start's workers were stopped and joined
  // before it), asks for no range. Requests on different connections may be logged in another
  // order than they were sent, so the connection's number decides, not the log's order.
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_FALSE(requests.empty());
  auto last = std::max_element(requests.begin(), requests.end(),
                               [](const FaultProxy::Request& a, const FaultProxy::Request& b) {
                                 return a.connection < b.connection;
                               });
  EXPECT_FALSE(last->hasRange);
  EXPECT_EQ(content.size(), job.GetDownloader()->GetSegment(0).End);
  // Without a range: the two starts' length requests, the second one's connection carrying
  // the whole file.
  EXPECT_EQ(2u, LengthRequests());
}

// A destination that cannot be written under either name (its folder is gone) ends the job
// failed for the disk after a few tries, and no "_tmp" name grows.
TEST_F(Job, MergeIntoAnUnwritableDestinationEndsTheJob) {
  Serve("u.bin", MakeContent(30000, 40));
  std::string destination = InFolder("gone") + sys::PathSeparator() + "u.bin";
  QuickClock clock;
  CDownloadJob& job = StartJob(server_.Port(), {{"u.bin", "", 0, "", destination}}, 4, &clock);
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
  EXPECT_EQ(FailureDisk, job.GetFailure());
  EXPECT_TRUE(EveryWaitShowed(clock, ConditionDiskFault, kWaitsBeforeADiskFailure));
  EXPECT_EQ(destination, job.GetItem(0).LocalPath);
  for (const std::string& name : FilesIn(Folder()))
    EXPECT_EQ(std::string::npos, name.find("_tmp")) << name;
}

// A part file whose name a folder takes in the middle of the download cannot be written any
// more: that is a fault of the disk, which ends the job after a few tries. (Only segment 2 is
// slow, so that the others are complete when the folder comes.)
TEST_F(Job, PartWhoseNameAFolderTakesIsADiskFault) {
  Serve("f.bin", MakeContent(2000000, 42));
  uint32_t begin2, end2;
  SegmentRange(2000000, 4, 2, &begin2, &end2);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.hasRange && r.rangeStart == begin2) plan.throttleBytes = 2048;
    return plan;
  }));
  QuickClock clock;
  CDownloadJob& job = StartJob(proxy_.Port(), {{"f.bin"}}, 4, &clock);
  ASSERT_TRUE(WaitUntil([&] {
    const CHttpDownloader* d = job.GetDownloader();
    if (!d || d->GetSegmentCount() != 4 || d->GetSegment(2).Received < 20000) return false;
    for (int i : {0, 1, 3})
      if (d->GetSegment(i).State != SegmentComplete) return false;
    return true;
  }));
  ASSERT_TRUE(job.Pause());
  std::string part = job.GetDownloader()->GetSegment(2).PartPath;
  ASSERT_TRUE(sys::RemoveFile(part));
  ASSERT_TRUE(std::filesystem::create_directory(part));
  job.Continue();  // false when the segment has failed at once, as it may
  ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }))
      << "condition " << job.GetProgress().Condition.load() << ", segment 2 state "
      << job.GetDownloader()->GetSegment(2).State;
  EXPECT_EQ(FailureDisk, job.GetFailure());
  EXPECT_TRUE(EveryWaitShowed(clock, ConditionDiskFault, kWaitsBeforeADiskFailure));
  EXPECT_FALSE(sys::PathExists(InFolder("f.bin")));
}

#ifndef _WIN32
// A disk that fills up (here a file-size limit) never gives a damaged file: the job says it
// meets a disk fault, waits under the back-off, and after a few tries ends failed for the
// disk. Once there is room, a second start completes.
TEST_F(Job, FullDiskEndsTheJobFailedAndAStartWithRoomCompletes) {
  signal(SIGXFSZ, SIG_IGN);
  std::string content = MakeContent(2000000, 30);
  Serve("z.bin", content);
  rlimit original;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &original));
  rlimit tight = original;
  tight.rlim_cur = 100000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &tight));
  QuickClock clock;
  CDownloadJob& job = StartJob(server_.Port(), {{"z.bin", DigestOf(content)}}, 4, &clock);
  bool failed = WaitUntil([&] { return job.IsFailed(); });
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &original));
  ASSERT_TRUE(failed);
  EXPECT_EQ(FailureDisk, job.GetFailure());
  EXPECT_TRUE(EveryWaitShowed(clock, ConditionDiskFault, kWaitsBeforeADiskFailure));
  EXPECT_FALSE(sys::PathExists(InFolder("z.bin")));
  EXPECT_LE(job.GetProgress().TotalReceived.load(), 4u * 100000u);

  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("z.bin")));
}
#endif

}  // namespace

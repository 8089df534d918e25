// What the job makes of the length request's replies: refusals tried again under the back-off
// (one test at real time, the rest on the job's clock seam, QuickClock.h), a server's
// Retry-After, lengths it cannot take, and files the temporary folder has no room for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "download/DownloadJob.h"
#include "download/http/LengthReply.h"
#include "sys/Files.h"
#include "tests/download/JobTestSupport.h"

namespace {

// A start that fails (here the length request is refused) is tried again after a pause until
// it works; a stop during those pauses ends the job at once. The one job test whose back-off
// runs on the real clock: the waits are really waited.
TEST_F(Job, FailedStartIsRetriedUntilTheServerAnswers) {
  std::string content = MakeContent(10000, 28);
  Serve("t.bin", content);
  auto refusals = std::make_shared<std::atomic<int>>(2);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    if (refusals->fetch_sub(1) > 0) plan.fault = FaultProxy::Fault::NotFound;
    return plan;
  }));
  CDownloadJob& job = StartJob(proxy_.Port(), {{"t.bin"}});
  // While it waits, the status tells that the server answered, and with what.
  const JobProgress& progress = job.GetProgress();
  EXPECT_TRUE(WaitUntil([&] {
    return progress.Condition.load() == ConditionServerAnswered &&
           progress.ServerStatus.load() == 404;
  }));
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(ConditionNormal, progress.Condition.load());
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("t.bin")));
  EXPECT_EQ(2 + 1 + 3, int(proxy_.Requests().size()));  // segment 0 on the length request

  refusals->store(1000000);
  size_t before = proxy_.Requests().size();
  CDownloadJob& refused = StartJob(proxy_.Port(), {{"t.bin"}});
  ASSERT_TRUE(WaitUntil([&] { return proxy_.Requests().size() >= before + 2; }));
  EXPECT_TRUE(refused.Stop());
  EXPECT_EQ(ItemPending, refused.GetItem(0).State.load());
  EXPECT_FALSE(refused.IsFailed());  // a refusal is tried for as long as the job runs

  // Nobody listens: that is no connection, not an answer.
  int port = proxy_.Port();
  proxy_.Stop();
  CDownloadJob& unreachable = StartJob(port, {{"t.bin"}});
  EXPECT_TRUE(WaitUntil([&] {
    return unreachable.GetProgress().Condition.load() == ConditionNoConnection;
  }));
  EXPECT_EQ(0, unreachable.GetProgress().ServerStatus.load());
}

// An overloaded server's Retry-After is waited out before the next try of the file: 3 s given
// as seconds with a 503, then 4 s given as a date (against the reply's own Date) with a 429.
// The back-off alone would have waited about 1 s and 2 s.
TEST_F(Job, RetryAfterOfAnOverloadedServerIsWaitedOut) {
  std::string content = MakeContent(20000, 41);
  Serve("r.bin", content);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request& r) {
    FaultProxy::Plan plan;
    if (r.index == 0) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 503;
      plan.headerLines = "Retry-After: 3\r\n";
    } else if (r.index == 1) {
      plan.fault = FaultProxy::Fault::Status;
      plan.status = 429;
      plan.headerLines = "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                         "Retry-After: Sun, 06 Nov 1994 08:49:41 GMT\r\n";
    }
    return plan;
  }));
  QuickClock clock;
  CDownloadJob& job = StartJob(proxy_.Port(), {{"r.bin", DigestOf(content)}}, 1, &clock);
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("r.bin")));
  // At least the delay asked for, at most 1.4 times it, each under the server's status.
  std::vector<QuickClock::Waited> waits = clock.Waits();
  ASSERT_EQ(2u, waits.size());
  const unsigned delays[] = {3000, 4000};
  const int32_t statuses[] = {503, 429};
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(waits[i].ms, delays[i]) << i;
    EXPECT_LE(waits[i].ms, delays[i] * 14 / 10) << i;
    EXPECT_EQ(ConditionServerAnswered, waits[i].condition) << i;
    EXPECT_EQ(statuses[i], waits[i].serverStatus) << i;
  }
}

// A length of 2^31 - 1 (what a server writes for a length it does not know) is refused like
// an error status, with its own condition: no segment is cut for it, so no range is asked
// for and none is refused with 416. Once the server gives a true length, the file comes.
TEST_F(Job, LengthTheEngineCannotTakeIsRefusedWithoutAskingForRanges) {
  std::string content = MakeContent(30000, 42);
  Serve("l.bin", content);
  auto lying = std::make_shared<std::atomic<int>>(1);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [lying](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    if (lying->load()) {
      plan.fault = FaultProxy::Fault::LengthOverride;
      plan.contentLength = 2147483647;
    }
    return plan;
  }));
  QuickClock clock;
  CDownloadJob& job = StartJob(proxy_.Port(), {{"l.bin", DigestOf(content)}}, 4, &clock);
  const JobProgress& progress = job.GetProgress();
  EXPECT_TRUE(WaitUntil([&] {
    return progress.Condition.load() == ConditionLengthUnusable && proxy_.Requests().size() >= 2;
  }));
  EXPECT_EQ(200, progress.ServerStatus.load());
  EXPECT_FALSE(job.IsFailed());
  for (const FaultProxy::Request& r : proxy_.Requests()) EXPECT_FALSE(r.hasRange);
  EXPECT_EQ(0, job.GetDownloader()->GetSegmentCount());

  lying->store(0);
  ASSERT_TRUE(WaitFinished(job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("l.bin")));
}

// Each refusal of the length request is named for what it is, so the window can say so: a 200
// without a length the body could be cut by (chunked, or ended by the close) is no usable
// length, an HTTP/1.0 success is the old protocol, and only the status of a server error is
// shown as one. None of them cuts a segment, and the job goes on trying.
TEST_F(Job, EachRefusedLengthReplyGivesItsOwnCondition) {
  Serve("c.bin", MakeContent(5000, 52));
  auto reply = [](const char* text) {
    FaultProxy::Plan plan;
    plan.fault = FaultProxy::Fault::Reply;
    plan.reply = text;
    return plan;
  };
  FaultProxy::Plan http10;
  http10.fault = FaultProxy::Fault::Http10;
  FaultProxy::Plan unavailable;
  unavailable.fault = FaultProxy::Fault::Status;
  unavailable.status = 503;
  struct Case {
    const char* what;
    FaultProxy::Plan plan;
    JobCondition condition;
    int32_t status;
  };
  const Case cases[] = {
      {"chunked", reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
       ConditionLengthUnusable, 200},
      {"chunked, with a length beside it",
       reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5000\r\n\r\n"
             "5\r\nhello\r\n0\r\n\r\n"),
       ConditionLengthUnusable, 200},
      {"ended by the close", reply("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello"),
       ConditionLengthUnusable, 200},
      {"HTTP/1.0", http10, ConditionOldProtocol, 200},
      {"a redirect without a Location", reply("HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"),
       ConditionServerAnswered, 302},
      {"a redirect to another scheme",
       reply("HTTP/1.1 301 Moved\r\nLocation: ftp://127.0.0.1/c.bin\r\n\r\n"),
       ConditionServerAnswered, 301},
      {"a server error", unavailable, ConditionServerAnswered, 503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultProxy::Plan plan = c.plan;
    ASSERT_TRUE(proxy_.Start(server_.Port(), [plan](const FaultProxy::Request&) { return plan; }));
    CDownloadJob& job = StartJob(proxy_.Port(), {{"c.bin"}});
    const JobProgress& progress = job.GetProgress();
    EXPECT_TRUE(WaitUntil([&] {
      return progress.Condition.load() == c.condition && progress.ServerStatus.load() == c.status;
    })) << progress.Condition.load() << " " << progress.ServerStatus.load();
    EXPECT_TRUE(job.Stop());
    EXPECT_FALSE(job.IsFailed());
    EXPECT_EQ(0, job.GetDownloader()->GetSegmentCount());
    for (const FaultProxy::Request& r : proxy_.Requests()) EXPECT_FALSE(r.hasRange);
    proxy_.Stop();
  }
}

// A length request that claims more than the file holds (here for a 633,000-byte file, and
// 2^31 - 2 where the folder has room for that twice): the ranges past the file's end are
// refused with 416 and the item starts over, the window naming a length that cannot be used
// from the first time on, not the network. Segment 0, the only one inside the file, is slow,
// so that the refused ranges are the first to settle.
TEST_F(Job, ClaimedLengthLongerThanTheFileIsNamedForWhatItIs) {
  const uint32_t kSize = 633000;
  Serve("c.bin", MakeContent(kSize, 54));
  const uint32_t claims[] = {4 * kSize, kLongestFile};
  QuickClock clocks[2];
  for (int i = 0; i < 2; ++i) {
    uint32_t claim = claims[i];
    SCOPED_TRACE(claim);
    if (sys::FreeSpace(Folder()) < 2 * int64_t(claim)) {
      printf("[ note ] no room for a claim of %u bytes twice: not tried\n", claim);
      continue;
    }
    ASSERT_TRUE(proxy_.Start(server_.Port(), [claim](const FaultProxy::Request& r) {
      FaultProxy::Plan plan;
      if (r.hasRange) return plan;
      plan.fault = FaultProxy::Fault::LengthOverride;
      plan.contentLength = claim;
      plan.throttleBytes = 2048;
      return plan;
    }));
    CDownloadJob& job = StartJob(proxy_.Port(), {{"c.bin"}}, 4, &clocks[i]);
    ASSERT_TRUE(WaitUntil([&] { return clocks[i].Waits().size() >= 3; }));
    EXPECT_TRUE(job.Stop());
    EXPECT_FALSE(job.IsFailed());
    std::vector<int32_t> shown = clocks[i].Conditions();
    EXPECT_EQ(std::vector<int32_t>(shown.size(), ConditionLengthUnusable), shown);
    bool refused = false;
    for (const FaultProxy::Request& r : proxy_.Requests()) refused = refused || r.hasRange;
    EXPECT_TRUE(refused);
    proxy_.Stop();
  }
}

#ifndef _WIN32
// Run by tests/support/with-small-folder, which gives a folder on a file system of 1 MiB in
// SMALL_TMPDIR. A file that folder cannot hold twice (its parts and then the merged copy are
// there together) ends the job failed for the disk after its one length request: nothing is
// fetched, no part is made. So does one the server says is longer than the whole folder.
TEST_F(Job, LengthAboveTheFreeSpaceIsADiskFaultAtOnce) {
  const char* small = std::getenv("SMALL_TMPDIR");
  if (!small) GTEST_SKIP() << "needs the small folder of tests/support/with-small-folder";
  setenv("TMPDIR", small, 1);
  Serve("d.bin", MakeContent(700000, 43));  // fits once, not twice
  for (int64_t claimed : {int64_t(0), int64_t(2 * 1024 * 1024)}) {
    SCOPED_TRACE(claimed);
    ASSERT_TRUE(proxy_.Start(server_.Port(), [claimed](const FaultProxy::Request&) {
      FaultProxy::Plan plan;
      if (claimed == 0) return plan;
      plan.fault = FaultProxy::Fault::LengthOverride;
      plan.contentLength = claimed;
      return plan;
    }));
    CDownloadJob& job = StartJob(proxy_.Port(), {{"d.bin"}});
    ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }, 10000));
    EXPECT_EQ(FailureDisk, job.GetFailure());
    EXPECT_EQ(ConditionDiskFault, job.GetProgress().Condition.load());
    EXPECT_EQ(1u, proxy_.Requests().size());
    EXPECT_TRUE(FilesIn(small).empty());
    proxy_.Stop();
  }
}
#endif

}  // namespace

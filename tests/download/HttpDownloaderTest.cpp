// The segmented transfer against a real nginx (and, where the exact requests matter, through
// the fault proxy in pass-through mode): ranges, part files, resume, stop, merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "download/HttpDownloader.h"
#include "download/SegmentPlan.h"
#include "download/SegmentWorker.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"

namespace {

const uint32_t kBigSize = 14382184;

class Downloader : public EngineTest {
 protected:
  bool Begin(CHttpDownloader& d, const std::string& name, int port, int segments = 4) {
    return d.BeginDownload(TargetOn(port, UrlOf(name)), InFolder(name), segments);
  }
  static bool Settled(const CHttpDownloader& d) {
    return WaitUntil([&] { return d.IsComplete() || d.HasFailedSegment(); });
  }
  bool StartProxy() { return proxy_.Start(server_.Port()); }
};

TEST_F(Downloader, FourRangesFromNginxMergeIntoTheServedFile) {
  std::string content = MakeContent(kBigSize, 1);
  Serve("OrvakQPSetup.exe", content);
  CHttpDownloader d;
  uint32_t started = sys::TickCount();
  ASSERT_TRUE(Begin(d, "OrvakQPSetup.exe", server_.Port()));
  EXPECT_EQ(kBigSize, d.GetTotalSize());
  ASSERT_TRUE(Settled(d));
  ASSERT_TRUE(d.IsComplete());
  ASSERT_TRUE(d.Merge(""));
  uint32_t took = sys::TickCount() - started;
  printf("[ figure ] %u bytes from nginx on loopback, 4 segments, merged: %u ms\n", kBigSize, took);
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("OrvakQPSetup.exe")));
  // Segment 0 reads on from the length request's unranged reply and the other ranges are
  // open to the end, yet every part holds exactly its range and not a byte past it.
  EXPECT_EQ(kBigSize, d.ReceivedBytes());
  for (int i = 0; i < 4; ++i) {
    CHttpDownloader::SegmentView s = d.GetSegment(i);
    EXPECT_EQ(s.End - s.Begin, s.Received) << i;
    EXPECT_EQ(int64_t(s.End - s.Begin), sys::FileSize(s.PartPath)) << i;
  }

  EXPECT_EQ(content.substr(0, d.GetSegment(0).End), ReadWholeFile(d.GetSegment(0).PartPath));

  // One request without a Range line, whose connection serves both the length and segment 0,
  // and three open-ended ranges.
  std::vector<NginxServer::Request> requests = server_.WaitForRequests(4);
  ASSERT_EQ(4u, requests.size());
  std::vector<std::string> ranges;
  for (const NginxServer::Request& r : requests) {
    EXPECT_EQ("GET http://127.0.0.1/download/OrvakQPSetup.exe HTTP/1.1", r.line);
    ranges.push_back(r.range);
  }
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ((std::vector<std::string>{"", "bytes=10786638-", "bytes=3595546-",
                                      "bytes=7191092-"}),
            ranges);
  // The parts stay until the next file or a stop.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(sys::PathExists(PartPath(InFolder("OrvakQPSetup.exe"), i)));
}

// Below four bytes some ranges are empty: nothing to fetch, no part file, nothing to copy.
// One downloader for all sizes also shows that a new file takes the old parts away.
TEST_F(Downloader, TinyAndOddSizesMergeIdentical) {
  CHttpDownloader d;
  std::string previousDestination;
  for (uint32_t size : {1u, 3u, 4u, 5u, 4097u}) {
    std::string name = "size" + std::to_string(size) + ".bin";
    std::string content = MakeContent(size, size);
    Serve(name, content);
    ASSERT_TRUE(Begin(d, name, server_.Port())) << size;
    ASSERT_TRUE(Settled(d)) << size;
    ASSERT_TRUE(d.IsComplete()) << size;
    ASSERT_TRUE(d.Merge("")) << size;
    EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder(name))) << size;
    for (int i = 0; i < 4; ++i) {
      CHttpDownloader::SegmentView s = d.GetSegment(i);
      EXPECT_EQ(s.End > s.Begin, sys::PathExists(s.PartPath)) << size << " segment " << i;
    }
    if (!previousDestination.empty()) {
      for (int i = 0; i < 4; ++i) EXPECT_FALSE(sys::PathExists(PartPath(previousDestination, i)));
    }
    previousDestination = InFolder(name);
  }
}

TEST_F(Downloader, LeftoverPartsAreDeletedOrSteppedPast) {
  std::string content = MakeContent(400000, 2);
  Serve("Setup.exe", content);
  std::string destination = InFolder("Setup.exe");
  // A writable leftover too long for its range, and a read-only one.
  ASSERT_TRUE(WriteWholeFile(destination + "_1", std::string(100001, 'x')));
  ASSERT_TRUE(WriteWholeFile(destination + "_2", std::string(1000, 'y')));
  ASSERT_TRUE(sys::SetReadOnly(destination + "_2"));

  CHttpDownloader d;
  ASSERT_TRUE(Begin(d, "Setup.exe", server_.Port()));
  EXPECT_EQ(destination + "_1", d.GetSegment(1).PartPath);
  EXPECT_EQ(destination + "_2_tmp", d.GetSegment(2).PartPath);
  ASSERT_TRUE(Settled(d));
  ASSERT_TRUE(d.Merge(""));
  EXPECT_EQ(DigestOf(content), DigestOfFile(destination));
  EXPECT_EQ(std::string(1000, 'y'), ReadWholeFile(destination + "_2"));
}

// A part found whole or partial when the workers resume: stopped at once, segment 0's part is made
// whole and segment 1's made to hold 1000 bytes.
TEST_F(Downloader, OnResumeAWholePartSendsNoRequestAndAPartialOneAsksForTheRest) {
  std::string content = MakeContent(kBigSize, 3);
  Serve("a.bin", content);
  auto slow = std::make_shared<std::atomic<int>>(1);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [=](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    plan.throttleBytes = slow->load() ? 1024 : 0;
    return plan;
  }));
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d, "a.bin", proxy_.Port()));
  // The proxy counts a connection when it takes it up and a request when it has read it, both
  // on threads of its own: let all four segments be seen asking before they stop, so that what
  // comes after the resume can be told apart from what came before it.
  ASSERT_TRUE(WaitUntil([&] { return proxy_.Requests().size() >= 4; }));
  ASSERT_TRUE(d.StopWorkers());
  CHttpDownloader::SegmentView s0 = d.GetSegment(0), s1 = d.GetSegment(1);
  ASSERT_EQ(3595546u, s1.Begin);
  ASSERT_TRUE(WriteWholeFile(s0.PartPath, content.substr(0, s0.End)));
  ASSERT_TRUE(WriteWholeFile(s1.PartPath, content.substr(s1.Begin, 1000)));
  slow->store(0);
  size_t before = proxy_.Requests().size();
  int connectionsBefore = proxy_.Connections();

  ::testing::internal::CaptureStdout();
  d.ResumeWorkers();
  bool settled = Settled(d);
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(settled);
  ASSERT_TRUE(d.IsComplete());
  EXPECT_EQ(std::string(kPartWholeLine) + "\n", printed);
  ASSERT_TRUE(d.Merge(""));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("a.bin")));

  // Three requests after the resume; segment 0 connected and closed without a word.
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_EQ(before + 3, requests.size());
  std::vector<uint32_t> asked;
  for (size_t i = before; i < requests.size(); ++i) {
    EXPECT_TRUE(requests[i].hasRange);
    asked.push_back(requests[i].rangeStart);
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(s1.Begin + 1000, asked[0]);
  // Segment 0's silent connection may be taken up by the proxy after the merge.
  EXPECT_TRUE(WaitUntil([&] { return proxy_.SilentConnections() >= 1; }));
  EXPECT_EQ(connectionsBefore + 4, proxy_.Connections());
}

TEST_F(Downloader, ReadOnlyDestinationIsOverwritten) {
  std::string content = MakeContent(100000, 5);
  Serve("c.bin", content);
  ASSERT_TRUE(WriteWholeFile(InFolder("c.bin"), "old"));
  ASSERT_TRUE(sys::SetReadOnly(InFolder("c.bin")));
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d, "c.bin", server_.Port()));
  ASSERT_TRUE(Settled(d));
  ASSERT_TRUE(d.Merge(""));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("c.bin")));
}

// A length request that is refused or names no usable length makes no segments and no files.
TEST_F(Downloader, RefusedOrLengthlessLengthRequestStartsNothing) {
  Serve("d.bin", MakeContent(5000, 6));
  struct Case {
    const char* what;
    const char* name;
    FaultProxy::Plan plan;
  };
  auto plan = [](FaultProxy::Fault fault, int64_t contentLength) {
    FaultProxy::Plan p;
    p.fault = fault;
    p.contentLength = contentLength;
    return p;
  };
  const Case cases[] = {
      {"404 from nginx", "missing.bin", FaultProxy::Plan()},
      {"404", "d.bin", plan(FaultProxy::Fault::NotFound, 0)},
      {"HTTP/1.0 200", "d.bin", plan(FaultProxy::Fault::Http10, 0)},
      {"Content-Length 0", "d.bin", plan(FaultProxy::Fault::LengthOverride, 0)},
      {"negative Content-Length", "d.bin", plan(FaultProxy::Fault::LengthOverride, -5000)},
      {"Content-Length 2^31", "d.bin", plan(FaultProxy::Fault::LengthOverride, 2147483648LL)},
  };
  for (const Case& c : cases) {
    FaultProxy::Plan p = c.plan;
    ASSERT_TRUE(proxy_.Start(server_.Port(), [p](const FaultProxy::Request&) { return p; }));
    CHttpDownloader d;
    EXPECT_FALSE(Begin(d, c.name, proxy_.Port())) << c.what;
    EXPECT_EQ(0u, d.GetTotalSize()) << c.what;
    EXPECT_EQ(0, d.GetSegmentCount()) << c.what;
    EXPECT_EQ(1u, proxy_.Requests().size()) << c.what;
    EXPECT_TRUE(FilesIn(Folder()).empty()) << c.what;
    EXPECT_FALSE(d.Merge(InFolder(c.name))) << c.what;
    EXPECT_FALSE(d.StopWorkers()) << c.what;
    EXPECT_FALSE(d.ResumeWorkers()) << c.what;
    proxy_.Stop();
  }
}

// Stopped mid-transfer, every segment is stopped with its part in place; resumed, each asks for
// the bytes its part lacks.
TEST_F(Downloader, StopAndResumeContinueEachSegmentFromItsPart) {
  // 4 MB a segment at 400 KB/s: a busy machine that is slow to see the first bytes of every
  // segment still stops them long before any completes.
  std::string content = MakeContent(16000000, 7);
  Serve("e.bin", content);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request&) {
    FaultProxy::Plan slow;
    slow.throttleBytes = 4096;
    return slow;
  }));
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d, "e.bin", proxy_.Port()));
  ASSERT_TRUE(WaitUntil([&] {
    for (int i = 0; i < 4; ++i)
      if (d.GetSegment(i).Received < 20000) return false;
    return true;
  }));
  ASSERT_TRUE(d.StopWorkers());
  EXPECT_FALSE(d.IsComplete());
  EXPECT_FALSE(d.HasFailedSegment());
  std::vector<uint32_t> resumeAt = ExpectStoppedWithTheirParts(d);
  for (int i = 0; i < 4; ++i) {
    CHttpDownloader::SegmentView s = d.GetSegment(i);
    EXPECT_LT(s.Received, s.End - s.Begin) << i;
  }
  size_t before = proxy_.Requests().size();
  proxy_.SetPolicy(FaultProxy::Policy());
  ASSERT_TRUE(d.ResumeWorkers());
  ASSERT_TRUE(Settled(d));
  ASSERT_TRUE(d.Merge(""));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("e.bin")));
  std::vector<FaultProxy::Request> requests = proxy_.Requests();
  ASSERT_EQ(before + 4, requests.size());
  EXPECT_EQ(resumeAt, RangeStartsSince(proxy_, before));
}

TEST_F(Downloader, StopAndDeletePartsDuringATransferLeavesNoPart) {
  Serve("f.bin", MakeContent(4000000, 8));
  ASSERT_TRUE(proxy_.Start(server_.Port(), [](const FaultProxy::Request&) {
    FaultProxy::Plan slow;
    slow.throttleBytes = 4096;
    return slow;
  }));
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d, "f.bin", proxy_.Port()));
  ASSERT_TRUE(WaitUntil([&] { return d.ReceivedBytes() > 50000; }));
  ASSERT_TRUE(d.StopAndDeleteParts());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SegmentStopped, d.GetSegment(i).State);
  EXPECT_TRUE(FilesIn(Folder()).empty());
}

}  // namespace

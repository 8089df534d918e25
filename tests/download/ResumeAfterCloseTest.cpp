// A download that ends before its file is whole (a stop, as the window's close gives, or a
// crash) and a later job over the same temporary folder, as the next run of the installer:
// the parts left under their names are resumed from where they end when they fit the file's
// length, deleted when they do not, and a file resumed from parts of another file fails its
// check and is fetched whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "download/DownloadJob.h"
#include "download/SegmentPlan.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"

namespace {

const int kSegments = 4;

class ResumeAfterClose : public EngineTest {
 protected:
  // A job of four segments for /download/<name>, pinned to digest, reaching the server on port.
  std::unique_ptr<CDownloadJob> StartJob(int port, const std::string& name,
                                         const std::string& digest) {
    std::unique_ptr<CDownloadJob> job(new CDownloadJob(kSegments));
    job->SetServerPort(port);
    EXPECT_TRUE(job->AddItem(UrlOf(name), "", 0, 0, "", "", digest));
    EXPECT_TRUE(job->Start());
    return job;
  }
  bool WaitFinished(const CDownloadJob& job) {
    return WaitUntil([&] { return job.IsFinished(); }, 120000);
  }
  // The range starts of nginx's log lines from the before-th on (requests without a Range
  // line, the length requests, left out), sorted.
  std::vector<uint32_t> ServedRangeStartsSince(size_t before) {
    std::vector<NginxServer::Request> log = server_.Requests();
    std::vector<uint32_t> starts;
    for (size_t i = before; i < log.size(); ++i) {
      const std::string& range = log[i].range;
      if (range.compare(0, 6, "bytes=") == 0)
        starts.push_back(uint32_t(std::strtoul(range.c_str() + 6, nullptr, 10)));
    }
    std::sort(starts.begin(), starts.end());
    return starts;
  }
  size_t LengthRequestsSince(size_t before) {
    std::vector<NginxServer::Request> log = server_.Requests();
    size_t count = 0;
    for (size_t i = before; i < log.size(); ++i) count += log[i].range.empty();
    return count;
  }
  std::vector<std::string> PartFiles(const std::string& name) {
    std::vector<std::string> parts;
    for (const std::string& file : FilesIn(Folder()))
      if (file != name && file.compare(0, name.size(), name) == 0) parts.push_back(file);
    return parts;
  }
};

// The window's close stops the job: the parts stay, each as long as its segment counted. The
// next run's job asks each range from where its part ends, and the file passes its check.
TEST_F(ResumeAfterClose, StoppedJobKeepsItsPartsAndTheNextRunAsksFromWhereTheyEnd) {
  std::string content = MakeContent(3000000, 61);
  Serve("r.bin", content);
  auto fast = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(proxy_.Start(server_.Port(), [fast](const FaultProxy::Request&) {
    FaultProxy::Plan plan;
    plan.throttleBytes = fast->load() ? 0 : 2048;
    return plan;
  }));
  std::vector<uint32_t> resumeAt;
  {
    std::unique_ptr<CDownloadJob> first = StartJob(proxy_.Port(), "r.bin", DigestOf(content));
    // Every segment has bytes in its part.
    ASSERT_TRUE(WaitUntil([&] {
      const CHttpDownloader* d = first->GetDownloader();
      if (!d || d->GetSegmentCount() != kSegments) return false;
      for (int i = 0; i < kSegments; ++i)
        if (d->GetSegment(i).Received < 20000) return false;
      return true;
    }));
    EXPECT_TRUE(first->Stop());
    resumeAt = ExpectStoppedWithTheirParts(*first->GetDownloader());
    EXPECT_EQ(ItemPending, first->GetItem(0).State.load());
    EXPECT_EQ(size_t(kSegments), PartFiles("r.bin").size());
  }  // the first run ends
  EXPECT_EQ(size_t(kSegments), PartFiles("r.bin").size());
  // The first run's requests are all in nginx's log before the second run's come.
  size_t before = server_.WaitForRequests(proxy_.Requests().size()).size();
  ASSERT_EQ(proxy_.Requests().size(), before);

  fast->store(1);
  std::unique_ptr<CDownloadJob> second = StartJob(server_.Port(), "r.bin", DigestOf(content));
  ASSERT_TRUE(WaitFinished(*second));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("r.bin")));
  server_.WaitForRequests(before + 1 + kSegments);
  EXPECT_EQ(resumeAt, ServedRangeStartsSince(before));
  EXPECT_EQ(1u, LengthRequestsSince(before));
  EXPECT_TRUE(PartFiles("r.bin").empty());
}

// Parts left by a run that cut the file otherwise: one shorter than its new range is resumed,
// one longer is deleted and its range asked from its start, one holding its whole range asks
// nothing, and one past the new segment count goes.
TEST_F(ResumeAfterClose, PartsThatDoNotFitTheNewLengthAreDeletedAndAskedFromTheirStart) {
  const uint32_t length = 2000000;
  std::string content = MakeContent(length, 62);
  Serve("f.bin", content);
  uint32_t begin[kSegments], end[kSegments];
  for (int i = 0; i < kSegments; ++i) SegmentRange(length, kSegments, i, &begin[i], &end[i]);
  std::string destination = InFolder("f.bin");
  ASSERT_TRUE(WriteWholeFile(PartPath(destination, 0), content.substr(0, 100000)));
  ASSERT_TRUE(WriteWholeFile(PartPath(destination, 1), std::string(end[1] - begin[1] + 1, 'x')));
  ASSERT_TRUE(WriteWholeFile(PartPath(destination, 3),
                             content.substr(begin[3], end[3] - begin[3])));
  ASSERT_TRUE(WriteWholeFile(PartPath(destination, 6), "from a file cut in more segments"));

  std::unique_ptr<CDownloadJob> job = StartJob(server_.Port(), "f.bin", DigestOf(content));
  ASSERT_TRUE(WaitFinished(*job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(destination));
  server_.WaitForRequests(4);
  std::vector<uint32_t> expected = {100000, begin[1], begin[2]};
  EXPECT_EQ(expected, ServedRangeStartsSince(0));
  EXPECT_EQ(1u, LengthRequestsSince(0));
  EXPECT_TRUE(PartFiles("f.bin").empty());
}

// Parts of another file of the same length (an older version of it) are resumed, the merged
// file fails its check, and is thrown away with its parts: the file is fetched whole and
// passes.
TEST_F(ResumeAfterClose, PartsOfAnotherFileFailTheCheckAndTheFileIsFetchedWhole) {
  const uint32_t length = 2000000;
  std::string content = MakeContent(length, 63);
  std::string older = MakeContent(length, 64);
  Serve("v.bin", content);
  std::string destination = InFolder("v.bin");
  for (int i = 0; i < kSegments; ++i) {
    uint32_t begin, end;
    SegmentRange(length, kSegments, i, &begin, &end);
    ASSERT_TRUE(WriteWholeFile(PartPath(destination, i), older.substr(begin, (end - begin) / 2)));
  }

  std::unique_ptr<CDownloadJob> job = StartJob(server_.Port(), "v.bin", DigestOf(content));
  ASSERT_TRUE(WaitFinished(*job));
  EXPECT_EQ(DigestOf(content), DigestOfFile(destination));
  EXPECT_EQ(ItemDone, job->GetItem(0).State.load());
  // Two starts: the resume asks each range from where its older part ends, the second start
  // each range from its beginning (segment 0 on the length request's connection).
  server_.WaitForRequests(2 + 2 * kSegments - 1);
  EXPECT_EQ(2u, LengthRequestsSince(0));
  std::vector<uint32_t> expected;
  for (int i = 0; i < kSegments; ++i) {
    uint32_t begin, end;
    SegmentRange(length, kSegments, i, &begin, &end);
    expected.push_back(begin + (end - begin) / 2);
    if (i > 0) expected.push_back(begin);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, ServedRangeStartsSince(0));
  EXPECT_TRUE(PartFiles("v.bin").empty());
}

}  // namespace

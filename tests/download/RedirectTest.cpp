// Redirects against real nginx servers: an origin whose `return 302` locations make chains,
// loops and CDN-style hand-offs to a second server (another host name and port) that serves
// the same files. Each case ends with the served file at the item's own path, or with a clean
// refusal; the access logs show which server each request reached.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "download/DownloadJob.h"
#include "download/FaultRules.h"
#include "download/HttpDownloader.h"
#include "sys/Files.h"
#include "tests/download/EngineTestSupport.h"
#include "tests/download/QuickClock.h"

namespace {

const uint32_t kSize = 1500000;
// The temporary folder the program was given, before any test made its own folder that.
const std::string kGivenTemporaryFolder = std::filesystem::temp_directory_path().string();

// The origin's redirect locations; CDN stands for the second server's port.
std::string OriginDirectives(int cdnPort) {
  std::string cdn = "http://localhost:" + std::to_string(cdnPort);
  std::string d = "absolute_redirect off;\n";
  d += "location = /download/one { absolute_redirect on; return 302 /download/f.bin; }\n";
  for (int i = 1; i <= 6; ++i) {
    // b1..b5 end at the file after 5 hops, c1..c6 after 6.
    for (char chain : {'b', 'c'}) {
      int last = chain == 'b' ? 5 : 6;
      if (i > last) continue;
      std::string next = i == last ? "f.bin" : std::string(1, chain) + std::to_string(i + 1);
      d += "location = /download/" + std::string(1, chain) + std::to_string(i) +
           " { return 302 /download/" + next + "; }\n";
    }
  }
  d += "location = /download/loop { return 301 /download/loop; }\n";
  d += "location = /download/cdn.bin { return 302 " + cdn + "/download/f.bin; }\n";
  // Plain requests get the file here; ranged ones are sent elsewhere.
  d += "location /ranged/ { if ($http_range) { return 307 " + cdn +
       "/download/f.bin; } rewrite ^/ranged/(.*)$ /download/$1 break; }\n";
  d += "location /rangeloop/ { if ($http_range) { return 302 /rangeloop/f.bin; } "
       "rewrite ^/rangeloop/(.*)$ /download/$1 break; }\n";
  return d;
}

class Redirect : public EngineTest {
 protected:
  // The servers start before the test's folder, which has a space, becomes the temporary
  // folder their configurations are written in. Both serve the second one's folder.
  void SetUp() override {
    setenv("TMPDIR", kGivenTemporaryFolder.c_str(), 1);  // a test before has changed it
    ASSERT_TRUE(cdn_.Start()) << cdn_.Error();
    ASSERT_TRUE(origin_.Start(cdn_.Root(), 0, OriginDirectives(cdn_.Port()))) << origin_.Error();
    content_ = MakeContent(kSize, 51);
    std::filesystem::create_directories(cdn_.Root() + "/download");
    ASSERT_TRUE(WriteWholeFile(cdn_.Root() + "/download/f.bin", content_));
    EngineTest::SetUp();
  }
  bool Begin(CHttpDownloader& d, const std::string& path, const std::string& name) {
    return d.BeginDownload(TargetOn(origin_.Port(), "http://127.0.0.1/" + path + name),
                           InFolder(name), 4);
  }
  static bool Settled(const CHttpDownloader& d) {
    return WaitUntil([&] { return d.IsComplete() || d.HasFailedSegment(); });
  }
  bool Served(const std::string& name) { return DigestOfFile(InFolder(name)) == DigestOf(content_); }
  std::string CdnUrl() const {
    return "http://localhost:" + std::to_string(cdn_.Port()) + "/download/f.bin";
  }
  static int Ranged(const std::vector<NginxServer::Request>& log) {
    int ranged = 0;
    for (const NginxServer::Request& r : log) ranged += !r.range.empty();
    return ranged;
  }

  NginxServer cdn_, origin_;  // the origin ends first: it names the second one
  std::string content_;
};

// Up to 5 hops are followed and the ranges go where the last one pointed; a 6th hop or a URL
// seen before is refused before any segment is cut. The file keeps the name it was asked by.
TEST_F(Redirect, ChainsOfUpToFiveHopsAreFollowedLongerOnesAndLoopsRefused) {
  struct Case {
    const char* name;
    bool begun;
    size_t originRequests;  // at the origin: the hops asked, then (begun) the four segments
    const char* ending;     // where the redirects ended, when begun
  };
  const std::string port = ":" + std::to_string(origin_.Port());
  const std::string absolute = "http://127.0.0.1" + port + "/download/f.bin";
  const Case cases[] = {
      {"one", true, 1 + 4, absolute.c_str()},  // nginx writes the URL whole, with its port
      {"b1", true, 5 + 4, "http://127.0.0.1/download/f.bin"},
      {"c1", false, 6, ""},
      {"loop", false, 1, ""},
  };
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHttpDownloader d;
    ASSERT_EQ(c.begun, Begin(d, "download/", c.name));
    if (c.begun) {
      EXPECT_EQ(c.ending, d.RedirectedTo());
      ASSERT_TRUE(Settled(d));
      ASSERT_TRUE(d.IsComplete());
      ASSERT_TRUE(d.Merge(""));
      EXPECT_TRUE(Served(c.name));
      ASSERT_TRUE(d.StopAndDeleteParts());
    } else {
      EXPECT_EQ(Fault::RedirectLoop, d.LengthOutcome().What);
      EXPECT_EQ(0, d.GetSegmentCount());
    }
    std::vector<NginxServer::Request> log = origin_.WaitForRequests(before + c.originRequests);
    ASSERT_EQ(before + c.originRequests, log.size());
    // The segments ask where the redirects ended: three ranges and the length request's own.
    if (c.begun) {
      std::vector<NginxServer::Request> segments(log.end() - 4, log.end());
      EXPECT_EQ(3, Ranged(segments));
      for (const NginxServer::Request& r : segments)
        EXPECT_EQ("GET " + std::string(c.ending) + " HTTP/1.1", r.line);
    }
    before = log.size();
  }
}

// A CDN in front of the server: the length request is sent to a second host name and port,
// and every range goes there; the origin sees the one request it redirected.
TEST_F(Redirect, CdnRedirectTakesTheRangesToTheSecondHost) {
  CDownloadJob job(4);
  job.SetServerPort(origin_.Port());
  ASSERT_TRUE(job.AddItem("http://127.0.0.1/download/cdn.bin", "", 0, 0, "", ""));
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(WaitUntil([&] { return job.IsFinished() || job.IsFailed(); }, 120000));
  ASSERT_TRUE(job.IsFinished());
  EXPECT_EQ(InFolder("cdn.bin"), job.GetItem(0).LocalPath);
  EXPECT_TRUE(Served("cdn.bin"));
  EXPECT_FALSE(sys::PathExists(InFolder("f.bin")));
  EXPECT_EQ(CdnUrl(), job.GetDownloader()->RedirectedTo());

  std::vector<NginxServer::Request> origin = origin_.WaitForRequests(1);
  ASSERT_EQ(1u, origin.size());
  EXPECT_EQ(302, origin[0].status);
  std::vector<NginxServer::Request> cdn = cdn_.WaitForRequests(4);
  ASSERT_EQ(4u, cdn.size());
  EXPECT_EQ(3, Ranged(cdn));
  for (const NginxServer::Request& r : cdn) EXPECT_EQ("GET " + CdnUrl() + " HTTP/1.1", r.line);
}

// A redirect to another server takes the route chosen for that server's own host: with the
// origin on the bypass list and the CDN not, the hop and the ranges go through the proxy; the
// other way round, only the length request does. The proxy passes all it gets to the one
// server it is meant to reach on each route.
TEST_F(Redirect, RedirectToAnotherHostChoosesItsProxyAgain) {
  struct Case {
    const char* bypass;
    bool originThroughProxy;
  };
  const Case cases[] = {{"127.0.0.1", false}, {"localhost", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bypass);
    ASSERT_TRUE(proxy_.Start(c.originThroughProxy ? origin_.Port() : cdn_.Port()));
    size_t cdnBefore = cdn_.Requests().size();
    sys::ProxySettings settings;
    settings.Proxy = "127.0.0.1:" + std::to_string(proxy_.Port());
    settings.Bypass = c.bypass;
    CDownloadJob job(4);
    job.SetServerPort(origin_.Port());
    job.UseProxySettings(settings);
    ASSERT_TRUE(job.AddItem("http://127.0.0.1/download/cdn.bin", "", 0, 0, "", ""));
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(WaitUntil([&] { return job.IsFinished() || job.IsFailed(); }, 120000));
    ASSERT_TRUE(job.IsFinished());
    EXPECT_TRUE(Served("cdn.bin"));
    std::vector<FaultProxy::Request> proxied = proxy_.Requests();
    if (c.originThroughProxy) {
      ASSERT_EQ(1u, proxied.size());
      EXPECT_EQ("http://127.0.0.1/download/cdn.bin", proxied[0].target);
    } else {
      ASSERT_EQ(4u, proxied.size());  // the hop, whose connection goes on as segment 0's
      for (const FaultProxy::Request& r : proxied) EXPECT_EQ(CdnUrl(), r.target);
    }
    EXPECT_EQ(cdnBefore + 4, cdn_.WaitForRequests(cdnBefore + 4).size());
    proxy_.Stop();
    ASSERT_TRUE(sys::RemoveFile(InFolder("cdn.bin")));
  }
}

// A server that answers the length itself and redirects only the ranges: each ranged request
// follows its redirect. A range whose redirect loops fails its segment and says why.
TEST_F(Redirect, RedirectedRangesAreFollowedAndTheirLoopsNamed) {
  CHttpDownloader d;
  ASSERT_TRUE(Begin(d, "ranged/", "f.bin"));
  ASSERT_TRUE(Settled(d));
  ASSERT_TRUE(d.IsComplete());
  ASSERT_TRUE(d.Merge(""));
  EXPECT_TRUE(Served("f.bin"));
  EXPECT_EQ("", d.RedirectedTo());
  std::vector<NginxServer::Request> cdn = cdn_.WaitForRequests(3);
  ASSERT_EQ(3u, cdn.size());
  EXPECT_EQ(3, Ranged(cdn));
  ASSERT_TRUE(d.StopAndDeleteParts());

  CHttpDownloader looping;
  bool begun = Begin(looping, "rangeloop/", "f.bin");
  ASSERT_TRUE(begun || looping.HasFailedSegment());
  ASSERT_TRUE(Settled(looping));
  ASSERT_TRUE(WaitUntil([&] {
    for (int i = 0; i < looping.GetSegmentCount(); ++i)
      if (looping.GetSegment(i).Met.What == Fault::RedirectLoop) return true;
    return false;
  }));
  EXPECT_FALSE(looping.IsComplete());
}

// A loop that stays, of the length request or of the ranges, ends the job failed after a few
// tries, and nothing is left behind.
TEST_F(Redirect, LoopThatStaysEndsTheJobFailed) {
  for (const char* path : {"download/loop", "rangeloop/f.bin"}) {
    SCOPED_TRACE(path);
    QuickClock clock;  // the back-off between the tries, in milliseconds
    CDownloadJob job(4);
    job.SetServerPort(origin_.Port());
    clock.Serve(job);
    ASSERT_TRUE(job.AddItem(std::string("http://127.0.0.1/") + path, "", 0, 0, "", ""));
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(WaitUntil([&] { return job.IsFailed(); }));
    EXPECT_EQ(FailureRedirectLoop, job.GetFailure());
    EXPECT_EQ(0, job.GetFailedItemIndex());
    EXPECT_FALSE(job.IsFinished());
    EXPECT_TRUE(FilesIn(Folder()).empty());
  }
  // The length request's loop: one request per try.
  int loops = 0;
  for (const NginxServer::Request& r : origin_.Requests())
    loops += r.line.find("/download/loop ") != std::string::npos;
  EXPECT_EQ(RuleFor(Fault::RedirectLoop).Limit, loops);
}

}  // namespace

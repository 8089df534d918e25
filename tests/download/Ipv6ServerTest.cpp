// A package server on [::1] alone (PACKAGE_SERVER_ADDRESS): the download, written with the
// literal in brackets, completes, and every request names the host as the URL does.
#include <gtest/gtest.h>

#include "download/HttpDownloader.h"
#include "tests/download/EngineTestSupport.h"

namespace {

using Ipv6Server = EngineTest;

TEST_F(Ipv6Server, DownloadCompletes) {
  std::string content = MakeContent(3 << 20, 7);
  Serve("OrvakQPSetup.exe", content);
  CHttpDownloader d;
  ASSERT_TRUE(d.BeginDownload(TargetOn(server_.Port(), "http://[::1]/download/OrvakQPSetup.exe"),
                              InFolder("OrvakQPSetup.exe"), 4));
  ASSERT_TRUE(WaitUntil([&] { return d.IsComplete() || d.HasFailedSegment(); }));
  ASSERT_TRUE(d.IsComplete());
  ASSERT_TRUE(d.Merge(""));
  EXPECT_EQ(DigestOf(content), DigestOfFile(InFolder("OrvakQPSetup.exe")));
  // Four requests: the length request's connection goes on as the first segment.
  std::vector<NginxServer::Request> requests = server_.WaitForRequests(4);
  EXPECT_EQ(4u, requests.size());
  for (const NginxServer::Request& r : requests)
    EXPECT_EQ("GET http://[::1]/download/OrvakQPSetup.exe HTTP/1.1", r.line);
}

}  // namespace

// The program's own way to the package server: the host "localhost" on port 80, where a private
// network namespace lets a test run nginx.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "download/http/HttpClient.h"
#include "sys/Files.h"
#include "tests/support/NginxServer.h"
#include "tests/support/PrivateNetwork.h"

namespace {

// Serves an 11-byte file from nginx and fetches it by its full URL, split into host, folder and
// name for one unranged request. The reply's length and nginx's log line then confirm the round
// trip.
TEST(DefaultPort, PackageUrlOnPort80) {
  if (!OnlyLoopbackNetwork()) GTEST_SKIP() << "port 80 only inside a private network namespace";
  NginxServer server;
  ASSERT_TRUE(server.Start("", kServerPort)) << server.Error();
  const char sep = sys::PathSeparator();
  std::string folder = server.Root() + sep + "download";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  FILE* file = std::fopen((folder + sep + "UnityWebPlayer.exe").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("MZ stand-in", file);
  // Closing flushes the buffered bytes to disk, so nginx sees the full length.
  std::fclose(file);

  std::string host, folderUrl, fileName;
  SplitUrl("http://localhost/download/UnityWebPlayer.exe", host, folderUrl, fileName);
  int connection = OpenConnection(host, kServerPort);
  ASSERT_NE(connection, kNoConnection);
  // Must start at 0: a nonzero total counts as already known and the reply's Content-Length would
  // not replace it.
  uint32_t total = 0;
  EXPECT_TRUE(SendGetRequest(connection, host, folderUrl, fileName, 0, total));
  EXPECT_EQ(total, 11u);
  CloseConnection(connection);
  std::vector<NginxServer::Request> log = server.WaitForRequests(1);
  ASSERT_EQ(log.size(), 1u);
  // The folder keeps scheme and host, so the request line carries the absolute URL.
  EXPECT_EQ(log[0].line, "GET http://localhost/download/UnityWebPlayer.exe HTTP/1.1");
}

}  // namespace

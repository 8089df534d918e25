// The client against the real package server (nginx on loopback): a length request, ranged
// requests answered with 206 from the right offset, refusals, and a UTF-8 request path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "download/http/HttpClient.h"
#include "sys/Files.h"
#include "sys/Net.h"
#include "tests/support/NginxServer.h"
#include "text/TextConversion.h"

namespace {

const uint32_t kFileSize = 100003;  // not a multiple of anything in particular

std::string FileBytes(uint32_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (uint32_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 23);
  }
  return bytes;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Exactly count body bytes (nginx keeps the connection open after them).
std::string ReadBody(int connection, uint32_t count) {
  std::string body;
  char chunk[8192];
  while (body.size() < count) {
    size_t want = std::min<size_t>(sizeof chunk, count - body.size());
    int n = ConnectionReceive(connection, chunk, static_cast<int>(want));
    if (n <= 0) break;
    body.append(chunk, n);
  }
  return body;
}

class PackageServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.Error();
    std::string folder = server_.Root() + sys::PathSeparator() + "download";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    content_ = FileBytes(kFileSize);
    ASSERT_TRUE(WriteFile(folder + sys::PathSeparator() + "a.bin", content_));
  }

  NginxServer server_;
  std::string content_;
};

TEST_F(PackageServer, LengthRequestThenRanges) {
  struct Case {
    uint32_t rangeStart;
    int status;
    const char* loggedRange;
  };
  const Case cases[] = {
      {0, 200, ""},
      {4096, 206, "bytes=4096-"},
      {1, 206, "bytes=1-"},
      {kFileSize - 1, 206, "bytes=100002-"},
  };
  for (const Case& c : cases) {
    int connection = OpenConnection("127.0.0.1", server_.Port());
    ASSERT_NE(connection, kNoConnection);
    uint32_t total = 0;
    int status = 0;
    EXPECT_TRUE(SendGetRequest(connection, "127.0.0.1", "http://127.0.0.1/download/", "a.bin",
                               c.rangeStart, total, &status));
    EXPECT_EQ(status, c.status);
    // Content-Length of a ranged reply is the rest of the file.
    EXPECT_EQ(total, kFileSize - c.rangeStart);
    EXPECT_TRUE(ReadBody(connection, total) == content_.substr(c.rangeStart))
        << "body from " << c.rangeStart;
    CloseConnection(connection);
  }
  // nginx writes a request's log line when it has finished with it, and its two workers may
  // finish one request after the next has begun: each case is looked for by its range.
  std::vector<NginxServer::Request> log = server_.WaitForRequests(4);
  ASSERT_EQ(log.size(), 4u);
  for (const Case& c : cases) {
    auto logged = std::find_if(log.begin(), log.end(), [&](const NginxServer::Request& r) {
      return r.range == c.loggedRange;
    });
    ASSERT_NE(logged, log.end()) << "no request logged with range \"" << c.loggedRange << "\"";
    EXPECT_EQ(logged->line, "GET http://127.0.0.1/download/a.bin HTTP/1.1");
    EXPECT_EQ(logged->status, c.status);
    log.erase(logged);
  }
}

TEST_F(PackageServer, MissingFileRefused) {
  int connection = OpenConnection("127.0.0.1", server_.Port());
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 0;
  int status = 0;
  EXPECT_FALSE(SendGetRequest(connection, "127.0.0.1", "http://127.0.0.1/download/", "none.exe",
                              0, total, &status));
  EXPECT_EQ(status, 404);
  EXPECT_EQ(total, 0u);
  CloseConnection(connection);
}

// A local (GBK) file name goes out as UTF-8 bytes, which is how the server's file system
// names the file; nginx logs bytes above 0x7F as \xHH.
TEST_F(PackageServer, Utf8RequestPath) {
  const char localName[] = "\xB0\xB2\xD7\xB0.bin";  // "安装.bin" in the ANSI code page
  std::string utf8Name;
  AnsiToUtf8(utf8Name, localName, static_cast<int>(sizeof localName - 1));
  ASSERT_EQ(utf8Name, "\xE5\xAE\x89\xE8\xA3\x85.bin");
#ifdef _WIN32
  // Under Wine a new file's name takes the bytes of the locale's character set, never UTF-8,
  // so there is no such file here and the server refuses; the request still shows the bytes.
  const bool served = false;
#else
  const bool served = true;
  std::string path = server_.Root() + "/download/" + utf8Name;
  ASSERT_TRUE(WriteFile(path, "twelve bytes"));
#endif
  int connection = OpenConnection("127.0.0.1", server_.Port());
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 0;
  int status = 0;
  EXPECT_EQ(SendGetRequest(connection, "127.0.0.1", "http://127.0.0.1/download/", utf8Name, 0,
                           total, &status),
            served);
  EXPECT_EQ(status, served ? 200 : 404);
  if (served) {
    EXPECT_EQ(total, 12u);
    EXPECT_EQ(ReadBody(connection, total), "twelve bytes");
  }
  CloseConnection(connection);
  std::vector<NginxServer::Request> log = server_.WaitForRequests(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].line,
            "GET http://127.0.0.1/download/\\xE5\\xAE\\x89\\xE8\\xA3\\x85.bin HTTP/1.1");
}

// Segment workers use the client at the same time, each on its own connection, resolving the
// host name each time: four ranged requests at once, each with the right bytes.
TEST_F(PackageServer, FourRangesAtOnce) {
  const uint32_t quarter = kFileSize / 4;
  std::string parts[4];
  bool accepted[4] = {false, false, false, false};
  std::vector<std::thread> workers;
  for (int k = 0; k < 4; ++k) {
    workers.emplace_back([&, k] {
      int connection = OpenConnection("localhost", server_.Port());
      if (connection == kNoConnection) return;
      uint32_t total = 0;
      accepted[k] = SendGetRequest(connection, "localhost", "http://localhost/download/",
                                   "a.bin", k * quarter, total);
      uint32_t length = k == 3 ? kFileSize - 3 * quarter : quarter;
      if (accepted[k]) parts[k] = ReadBody(connection, length);
      CloseConnection(connection);
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(accepted[k]) << "segment " << k;
  EXPECT_TRUE(parts[0] + parts[1] + parts[2] + parts[3] == content_);
}

// One request refuses a redirect from the real server (nginx set up through extra directives):
// following it is the caller's (download/http/Redirect.h).
TEST(PackageServerDirectives, RedirectRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "extra directives come from the test command under Wine";
#endif
  NginxServer server;
  ASSERT_TRUE(server.Start("", 0, "location = /download/old.exe { return 302 /download/a.bin; }"))
      << server.Error();
  int connection = OpenConnection("127.0.0.1", server.Port());
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 0;
  int status = 0;
  EXPECT_FALSE(SendGetRequest(connection, "127.0.0.1", "http://127.0.0.1/download/", "old.exe",
                              0, total, &status));
  EXPECT_EQ(status, 302);
  CloseConnection(connection);
}

}  // namespace

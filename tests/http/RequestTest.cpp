// The GET request against a capturing loopback server: the exact bytes on the wire, which
// replies are accepted, what the header read takes from the connection, and the failures.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "download/http/HttpClient.h"
#include "sys/Files.h"
#include "sys/Net.h"
#include "tests/support/CaptureServer.h"

namespace {

const char kFolder[] = "http://127.0.0.1/download/";
const char kFile[] = "OrvakQPSetup.exe";
const char kUserAgent[] =
    "User-Agent: Mozilla/4.0 \t\t(compatible; MSIE 5.0; Windows NT; DigExt; DTS Agent;)\r\n";

// Everything still unread on the connection until the server closes it.
std::string ReadRest(int connection) {
  std::string rest;
  char chunk[1024];
  int n;
  while ((n = ConnectionReceive(connection, chunk, sizeof chunk)) > 0) rest.append(chunk, n);
  return rest;
}

TEST(SendGetRequest, ExactRequestBytes) {
  struct Case {
    uint32_t rangeStart;
    const char* rangeLine;
  };
  const Case cases[] = {
      {0, ""},  // no Range line for the start of a file
      {4096, "Range: bytes=4096-\r\n"},
      {1, "Range: bytes=1-\r\n"},
      {2147483647u, "Range: bytes=2147483647-\r\n"},
  };
  for (const Case& c : cases) {
    CaptureServer server;
    ASSERT_TRUE(server.Start({"HTTP/1.1 206 Partial Content\r\n\r\n"}));
    int connection = OpenConnection("127.0.0.1", server.Port());
    ASSERT_NE(connection, kNoConnection);
    uint32_t total = 0;
    EXPECT_TRUE(SendGetRequest(connection, "127.0.0.1", kFolder, kFile, c.rangeStart, total));
    CloseConnection(connection);
    std::string expected = std::string("GET http://127.0.0.1/download/OrvakQPSetup.exe HTTP/1.1\r\n") +
                           "Host: 127.0.0.1\r\n" + "Accept: \r\n" +
                           "Referer: http://127.0.0.1/download/\r\n" + kUserAgent + c.rangeLine +
                           "\r\n";
    EXPECT_EQ(server.Received(0), expected) << "range start " << c.rangeStart;
  }
}

// Folder and file name go out byte for byte: nothing is escaped or encoded.
TEST(SendGetRequest, PathBytesUnchanged) {
  CaptureServer server;
  ASSERT_TRUE(server.Start({"HTTP/1.1 200 OK\r\n\r\n"}));
  int connection = OpenConnection("127.0.0.1", server.Port());
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 0;
  EXPECT_TRUE(SendGetRequest(connection, "h:81", "http://h:81/\xE4\xB8\x8B %/",
                             "a b?x=\xE5\xAE\x89", 0, total));
  CloseConnection(connection);
  std::string got = server.Received(0);
  EXPECT_EQ(got.substr(0, got.find("\r\n\r\n")),
            std::string("GET http://h:81/\xE4\xB8\x8B %/a b?x=\xE5\xAE\x89 HTTP/1.1\r\n") +
                "Host: h:81\r\nAccept: \r\nReferer: http://h:81/\xE4\xB8\x8B %/\r\n" +
                std::string(kUserAgent, sizeof kUserAgent - 3));
}

// Which replies count as success, the status number handed back, and the length taken.
TEST(SendGetRequest, AcceptsOnlyHttp11SuccessReplies) {
  struct Case {
    const char* reply;
    bool accepted;
    int status;
    uint32_t total;  // with 0 passed in
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 14382184\r\n\r\n", true, 200, 14382184},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 100\r\n\r\n", true, 206, 100},
      {"HTTP/1.1 209 Whatever\r\n\r\n", true, 209, 0},
      {"HTTP/1.1 200 OK\r\n\r\n", true, 200, 0},  // no length: the total stays 0
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", true, 200, 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n", true, 200, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", false, 200, 0},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n", false, 404, 0},
      {"HTTP/1.1 302 Found\r\nLocation: http://h/x\r\n\r\n", false, 302, 0},
      {"HTTP/1.1 210 Odd\r\n\r\n", false, 210, 0},
      {"HTTP/1.1 500 Internal Server Error\r\n\r\n", false, 500, 0},
      {" HTTP/1.1 200 OK\r\n\r\n", false, 0, 0},  // from the very first byte
      {"http/1.1 200 OK\r\n\r\n", false, 0, 0},   // case-sensitive
      {"HTTP/1.1 20", true, 0, 0},                // the prefix is all that is judged
      {"garbage\r\n\r\n", false, 0, 0},
      // Field names in any case, each only as a whole line's name.
      {"HTTP/1.1 200 OK\r\ncontent-length: 633000\r\n\r\n", true, 200, 633000},
      {"HTTP/1.1 200 OK\r\nX-Note: Content-Length: 1000\r\nContent-Length: 7\r\n\r\n", true,
       200, 7},
      // A 206 must carry the bytes themselves: chunk framing would land in the part.
      {"HTTP/1.1 206 Partial Content\r\ntransfer-encoding: chunked\r\n\r\n", false,
       kWrongRangeStatus, 0},
      {"HTTP/1.1 206 Partial Content\r\nTransfer-Encoding: identity\r\nContent-Length: 9\r\n\r\n",
       true, 206, 9},
  };
  for (const Case& c : cases) {
    CaptureServer server;
    ASSERT_TRUE(server.Start({c.reply}, true));
    int connection = OpenConnection("127.0.0.1", server.Port());
    ASSERT_NE(connection, kNoConnection);
    uint32_t total = 0;
    int status = -1;
    EXPECT_EQ(SendGetRequest(connection, "127.0.0.1", kFolder, kFile, 0, total, &status),
              c.accepted)
        << c.reply;
    EXPECT_EQ(status, c.status) << c.reply;
    EXPECT_EQ(total, c.total) << c.reply;
    CloseConnection(connection);
  }
}

// A length already known is never replaced by the reply's.
TEST(SendGetRequest, KnownTotalLeftAlone) {
  CaptureServer server;
  ASSERT_TRUE(server.Start({"HTTP/1.1 206 Partial Content\r\nContent-Length: 14378088\r\n\r\n"},
                           true));
  int connection = OpenConnection("127.0.0.1", server.Port());
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 14382184;
  EXPECT_TRUE(SendGetRequest(connection, "127.0.0.1", kFolder, kFile, 4096, total));
  EXPECT_EQ(total, 14382184u);
  CloseConnection(connection);
}

// The header read stops right after the blank line: the body is the next byte to receive.
TEST(ReadResponseHeader, LeavesTheBodyInTheConnection) {
  const std::string header = "HTTP/1.1 206 Partial Content\r\nContent-Length: 9\r\n\r\n";
  CaptureServer server;
  ASSERT_TRUE(server.Start({header + "\r\n\r\nbody!"}, true));
  int connection = OpenConnection("127.0.0.1", server.Port());
  ASSERT_NE(connection, kNoConnection);
  ASSERT_TRUE(SendText(connection, "GET / HTTP/1.1\r\n\r\n"));
  char buffer[kHeaderLimit + 1];
  EXPECT_EQ(ReadResponseHeader(connection, buffer), static_cast<int>(header.size()));
  EXPECT_EQ(std::string(buffer), header);
  EXPECT_EQ(ReadRest(connection), "\r\n\r\nbody!");
  CloseConnection(connection);
}

// A header without its blank line within 1024 bytes is cut there; what follows is read as
// body, and a Content-Length past the cut is never seen.
TEST(ReadResponseHeader, CutAt1024Bytes) {
  std::string header = "HTTP/1.1 200 OK\r\nX-Filler: ";
  header += std::string(1024 - header.size() - 2, 'x') + "\r\n";  // exactly 1024 bytes
  const std::string after = "Content-Length: 5\r\n\r\nhello";
  for (bool throughRequest : {false, true}) {
    CaptureServer server;
    ASSERT_TRUE(server.Start({header + after}, true));
    int connection = OpenConnection("127.0.0.1", server.Port());
    ASSERT_NE(connection, kNoConnection);
    if (throughRequest) {
      uint32_t total = 0;
      EXPECT_TRUE(SendGetRequest(connection, "127.0.0.1", kFolder, kFile, 0, total));
      EXPECT_EQ(total, 0u);
    } else {
      ASSERT_TRUE(SendText(connection, "GET / HTTP/1.1\r\n\r\n"));
      char buffer[kHeaderLimit + 1];
      ASSERT_EQ(ReadResponseHeader(connection, buffer), kHeaderLimit);
      EXPECT_EQ(buffer[kHeaderLimit], '\0');
      EXPECT_EQ(std::string(buffer), header);
    }
    EXPECT_EQ(ReadRest(connection), after);
    CloseConnection(connection);
  }
}

// A header whose blank line arrives in pieces, the body right behind its last piece: the read
// takes exactly the header, whichever byte of the blank line the pieces split at.
TEST(ReadResponseHeader, BlankLineSplitAcrossArrivals) {
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
  for (size_t cut = header.size() - 4; cut < header.size(); ++cut) {
    sys::NetStartup();
    int port = 0;
    int listener = sys::NetListenLoopback(0, 1, &port);
    ASSERT_NE(listener, sys::kNoSocket);
    std::thread server([&] {
      int peer = sys::NetAccept(listener);
      std::string first = header.substr(0, cut), second = header.substr(cut) + "body";
      sys::NetSend(peer, first.data(), static_cast<int>(first.size()));
      sys::SleepMs(200);  // long enough for the reader to take the first piece alone
      sys::NetSend(peer, second.data(), static_cast<int>(second.size()));
      sys::NetClose(peer);
    });
    int connection = OpenConnection("127.0.0.1", port);
    ASSERT_NE(connection, kNoConnection);
    char buffer[kHeaderLimit + 1];
    EXPECT_EQ(ReadResponseHeader(connection, buffer), static_cast<int>(header.size())) << cut;
    EXPECT_EQ(std::string(buffer), header) << cut;
    EXPECT_EQ(ReadRest(connection), "body") << cut;
    CloseConnection(connection);
    server.join();
    sys::NetClose(listener);
    sys::NetCleanup();
  }
}

// A peer that closes before the blank line ends the read with what came.
TEST(ReadResponseHeader, PeerClosesEarly) {
  const char* replies[] = {"", "HTTP/1.1 200 OK\r\nContent-Le"};
  for (const char* reply : replies) {
    CaptureServer server;
    ASSERT_TRUE(server.Start({reply}, true));
    int connection = OpenConnection("127.0.0.1", server.Port());
    ASSERT_NE(connection, kNoConnection);
    ASSERT_TRUE(SendText(connection, "GET / HTTP/1.1\r\n\r\n"));
    char buffer[kHeaderLimit + 1];
    EXPECT_EQ(ReadResponseHeader(connection, buffer), static_cast<int>(strlen(reply)));
    EXPECT_STREQ(buffer, reply);
    CloseConnection(connection);
  }
}

// A server that accepts and never answers: silence alone does not end the read (here it
// lasts past the 5 s bound of a send), the header's deadline does; nothing read, the request
// fails.
TEST(SendGetRequest, SilentServerEndsAtTheHeaderDeadline) {
  CaptureServer server;
  ASSERT_TRUE(server.Start({}));
  int connection = OpenConnection("127.0.0.1", server.Port());
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 0;
  int status = -1;
  const uint32_t deadline = kSocketTimeoutMs + 2000;
  uint32_t begin = sys::TickCount();
  EXPECT_FALSE(
      SendGetRequest(connection, "127.0.0.1", kFolder, kFile, 0, total, &status, nullptr, deadline));
  uint32_t waited = sys::TickCount() - begin;
  EXPECT_GE(waited, deadline - 100) << "it gave up before the deadline";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(total, 0u);
  CloseConnection(connection);
}

// A send to a peer that has gone fails (and closes the connection).
TEST(SendText, FailsOnceThePeerHasGone) {
  CaptureServer server;
  ASSERT_TRUE(server.Start({}, true));  // accepts and closes at once
  int connection = OpenConnection("127.0.0.1", server.Port());
  ASSERT_NE(connection, kNoConnection);
  EXPECT_EQ(server.Received(0), "");  // the server has closed its end
  // The first sends may still land in the buffer; the peer's reset fails a later one.
  const std::string block(65536, 'x');
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) failed = !SendText(connection, block);
  EXPECT_TRUE(failed);
  // SendText has closed the connection: its owner does not close it again.
}

// A request to a peer that has closed and reset fails in a send: the status says so (-1), so
// the caller knows the connection is closed already and must not close it again.
TEST(SendGetRequest, FailedSendReportsItsOwnStatus) {
  CaptureServer server;
  ASSERT_TRUE(server.Start({}, true));  // accepts and closes at once
  int connection = OpenConnection("127.0.0.1", server.Port());
  ASSERT_NE(connection, kNoConnection);
  char byte;
  EXPECT_EQ(ConnectionReceive(connection, &byte, 1), 0) << "the server has closed its end";
  // The first line still lands in the send buffer and draws the peer's reset; a later one fails.
  uint32_t total = 0;
  int status = 0;
  EXPECT_FALSE(SendGetRequest(connection, "127.0.0.1", kFolder, kFile, 4096, total, &status));
  EXPECT_EQ(status, -1);
}

}  // namespace

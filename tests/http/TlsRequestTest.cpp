// The HTTP client over a TLS connection to nginx: a body that came in the header's record is
// held for the caller and seen by the wait, and a stop ends every wait on the connection.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "download/route/Connection.h"
#include "download/http/HttpClient.h"
#include "download/route/RequestTarget.h"
#include "tests/support/NginxServer.h"

namespace {

struct TestAuthority : ::testing::Environment {
  void SetUp() override { setenv("SSL_CERT_FILE", TestTlsFile("ca.pem").c_str(), 1); }
};
::testing::Environment* const kAuthority = ::testing::AddGlobalTestEnvironment(new TestAuthority);

class TlsRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.UseTls(TestTlsFile("server.pem"));
    ASSERT_TRUE(server_.Start()) << server_.Error();
    std::ofstream(server_.Root() + "/small.txt") << "a body of a few bytes";
    target_.Address = ParseUrl("https://localhost/small.txt");
    target_.Address.Port = server_.Port();
  }
  NginxServer server_;
  RequestTarget target_;
};

// The whole small reply arrives in one record: after the header the body is already held,
// so the wait must not look at the socket first (it would never become readable again).
TEST_F(TlsRequest, BodyReadWithTheHeaderIsHeldForTheCaller) {
  int connection = OpenTargetConnection(target_, nullptr);
  ASSERT_NE(connection, kNoConnection);
  uint32_t total = 0;
  int status = 0;
  ASSERT_TRUE(SendGetRequest(connection, target_.Address.Host, target_.Address.FolderUrl,
                             target_.Address.FileName, 0,
                             total, &status));
  EXPECT_EQ(200, status);
  ASSERT_EQ(21u, total);
  EXPECT_GT(ConnectionPending(connection), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitToReceive(connection, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  std::string body;
  char chunk[64];
  while (body.size() < total) {
    int n = ConnectionReceive(connection, chunk, sizeof chunk);
    if (n <= 0) break;
    body.append(chunk, size_t(n));
  }
  EXPECT_EQ("a body of a few bytes", body);
  EXPECT_EQ(0, ConnectionPending(connection));
  CloseConnection(connection);
}

// A wait on a TLS connection ends within moments of the stop, like a plain one's.
TEST_F(TlsRequest, StopEndsAWaitOnATlsConnection) {
  StopFlag stop{0};
  int connection = OpenTargetConnection(target_, &stop);
  ASSERT_NE(connection, kNoConnection);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RaiseStop(&stop);
  });
  auto start = std::chrono::steady_clock::now();
  char header[kHeaderLimit + 1];
  EXPECT_EQ(0, ReadResponseHeader(connection, header, 10000));  // nothing was asked
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  stopper.join();
  CloseConnection(connection);
}

// The handshake's refusal is told apart from a line that failed; a stop already raised opens
// nothing and blames no certificate.
TEST_F(TlsRequest, RefusalIsToldApartFromAStop) {
  server_.Stop();
  server_.UseTls(TestTlsFile("wrong-host.pem"));
  ASSERT_TRUE(server_.Start()) << server_.Error();
  target_.Address.Port = server_.Port();
  Outcome outcome;
  EXPECT_EQ(kNoConnection, OpenTargetConnection(target_, nullptr, &outcome));
  EXPECT_EQ(Fault::Untrusted, outcome.What);
  StopFlag raised{1};
  EXPECT_EQ(kNoConnection, OpenTargetConnection(target_, &raised, &outcome));
  EXPECT_EQ(Fault::None, outcome.What);
}

}  // namespace

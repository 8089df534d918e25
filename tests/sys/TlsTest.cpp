// TLS sessions against a real nginx serving HTTPS with the test authority's certificates: a
// request and its reply through a session, each kind of refusal, a deadline on a silent
// server, and a shutdown from another thread ending a blocked receive.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "sys/Net.h"
#include "sys/Tls.h"
#include "tests/support/NginxServer.h"
#include "tests/support/LoopbackConnect.h"

namespace {

// The native TLS trusts the test authority through SSL_CERT_FILE (the test's environment);
// under Wine the prefix has it among its trusted roots.
struct TlsLibrary : ::testing::Environment {
  void SetUp() override { ASSERT_TRUE(sys::NetStartup()); }
};
::testing::Environment* const kTls = ::testing::AddGlobalTestEnvironment(new TlsLibrary);

int ConnectLoopback(int port) {
  int s = ::ConnectLoopback(port, 5000);
  if (s != sys::kNoSocket) sys::NetSetTimeouts(s, 10000);
  return s;
}

// big.bin as every server serves it (with-tls-servers writes the same bytes): 1 MiB that
// spans many records.
std::string BigFile() {
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 12)) & 255);
  return bytes;
}

// The port of a server of one kind serving hello.txt. Under Wine, which cannot start nginx,
// tests/sys/with-tls-servers has started one of each kind and names its port in
// TLS_TEST_PORT_<kind>; natively the case starts its own.
// A weak server runs under the test authority's weak-server.cnf, without which its own TLS
// library would refuse its key, signature or group.
int StartServer(NginxServer* server, const char* kind, const std::string& certificate,
                const std::string& directives = std::string(), bool weak = false) {
  if (const char* port = getenv((std::string("TLS_TEST_PORT_") + kind).c_str())) {
    return atoi(port);
  }
  if (!certificate.empty()) server->UseTls(TestTlsFile(certificate));
#ifndef _WIN32
  // Read by nginx as it starts; this program's own TLS reads no configuration file.
  if (weak) setenv("OPENSSL_CONF", TestTlsFile("weak-server.cnf").c_str(), 1);
#endif
  bool started = server->Start(std::string(), 0, directives);
#ifndef _WIN32
  if (weak) unsetenv("OPENSSL_CONF");
#endif
  if (!started) {
    ADD_FAILURE() << server->Error();
    return 0;
  }
  std::ofstream(server->Root() + "/hello.txt") << "hello over tls";
  std::ofstream(server->Root() + "/big.bin", std::ios::binary) << BigFile();
  return server->Port();
}

// Everything until the server's close, read the way the HTTP layer reads: a wait for the
// socket only when the session holds no decrypted byte. A session that kept whole records
// undecrypted would wait here for bytes that have already come.
bool ReadToEnd(sys::TlsSession* session, int s, std::string* reply) {
  char chunk[4096];
  for (;;) {
    if (session->Buffered() == 0 && !sys::NetWaitReadable(s, 10000)) return false;
    int n = session->Receive(chunk, sizeof chunk);
    if (n <= 0) return n == 0;
    reply->append(chunk, n);
  }
}

TEST(Tls, RequestAndReplyThroughTheSession) {
  NginxServer server;
  int port = StartServer(&server, "trusted", "server.pem");
  ASSERT_NE(port, 0);
  for (const char* host : {"localhost", "127.0.0.1"}) {
    int s = ConnectLoopback(port);
    ASSERT_NE(s, sys::kNoSocket);
    sys::TlsResult result = sys::TlsUnavailable;
    std::unique_ptr<sys::TlsSession> session = sys::TlsConnect(s, host, 5000, &result);
    ASSERT_EQ(result, sys::TlsOk) << host;
    ASSERT_TRUE(session);
    std::string request = "GET /hello.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(session->Send(request.data(), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    // A one-byte read leaves the rest of the record in the session, where Buffered sees it.
    char first;
    ASSERT_EQ(session->Receive(&first, 1), 1);
    EXPECT_EQ(first, 'H');
    EXPECT_GT(session->Buffered(), 0);
    std::string reply(1, first);
    char chunk[4096];
    int n;
    while ((n = session->Receive(chunk, sizeof chunk)) > 0) reply.append(chunk, n);
    EXPECT_EQ(n, 0) << "the server's close reads as the end";
    EXPECT_EQ(reply.compare(0, 15, "HTTP/1.1 200 OK"), 0) << reply;
    EXPECT_NE(reply.find("\r\n\r\nhello over tls"), std::string::npos) << reply;
    session->Shutdown();
    session.reset();
    sys::NetClose(s);
  }
}

// A session with the trusted server as localhost; ended with close_notify and closed at the end.
struct TrustedSession {
  NginxServer server;
  int s = sys::kNoSocket;
  std::unique_ptr<sys::TlsSession> session;
  void Open() {
    int port = StartServer(&server, "trusted", "server.pem");
    ASSERT_NE(port, 0);
    s = ConnectLoopback(port);
    ASSERT_NE(s, sys::kNoSocket);
    sys::TlsResult result = sys::TlsUnavailable;
    session = sys::TlsConnect(s, "localhost", 5000, &result);
    ASSERT_EQ(result, sys::TlsOk);
    ASSERT_TRUE(session);
  }
  ~TrustedSession() {
    if (session) session->Shutdown();
    session.reset();
    if (s != sys::kNoSocket) sys::NetClose(s);
  }
};

TEST(Tls, ManyRecordsEachWay) {
  TrustedSession t;
  ASSERT_NO_FATAL_FAILURE(t.Open());
  sys::TlsSession* session = t.session.get();
  // Pipelined requests, more than one record's worth in one Send, the last for the big file.
  const int kSmall = 400;
  std::string requests;
  for (int i = 0; i < kSmall; ++i) requests += "GET /hello.txt HTTP/1.1\r\nHost: localhost\r\n\r\n";
  requests += "GET /big.bin HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  ASSERT_GT(requests.size(), 16384u);
  ASSERT_EQ(session->Send(requests.data(), static_cast<int>(requests.size())),
            static_cast<int>(requests.size()));
  std::string reply;
  ASSERT_TRUE(ReadToEnd(session, t.s, &reply)) << reply.size() << " bytes read";
  int greetings = 0;
  for (size_t at = reply.find("hello over tls"); at != std::string::npos;
       at = reply.find("hello over tls", at + 1)) {
    ++greetings;
  }
  EXPECT_EQ(greetings, kSmall);
  const std::string big = BigFile();
  ASSERT_GT(reply.size(), big.size());
  EXPECT_EQ(reply.compare(reply.size() - big.size(), big.size(), big), 0);
}

TEST(Tls, RefusedServers) {
  struct Case {
    const char* name;
    const char* kind;         // the kind of server (tests/sys/with-tls-servers)
    const char* certificate;  // empty: plain HTTP on the port
    const char* directives;
    const char* host;
    sys::TlsResult expected;
  };
  const Case cases[] = {
      {"another authority", "other", "other.pem", "", "localhost", sys::TlsUntrusted},
      {"expired", "expired", "expired.pem", "", "localhost", sys::TlsCertificateDates},
      {"not yet valid", "not_yet_valid", "not-yet-valid.pem", "", "localhost",
       sys::TlsCertificateDates},
      {"expired, asked for another name", "expired", "expired.pem", "", "elsewhere.localhost",
       sys::TlsUntrusted},
      {"another host name", "wrong_host", "wrong-host.pem", "", "localhost", sys::TlsUntrusted},
      {"trusted, asked for another name", "trusted", "server.pem", "", "elsewhere.localhost",
       sys::TlsUntrusted},
      {"trusted, asked for another address", "trusted", "server.pem", "", "127.0.0.2", sys::TlsUntrusted},
      {"TLS 1.0 only", "tls10", "server.pem", "ssl_protocols TLSv1; ssl_ciphers DEFAULT:@SECLEVEL=0;",
       "localhost", sys::TlsHandshakeFailed},
      {"TLS 1.1 only", "tls11", "server.pem", "ssl_protocols TLSv1.1; ssl_ciphers DEFAULT:@SECLEVEL=0;",
       "localhost", sys::TlsHandshakeFailed},
      {"plain HTTP", "plain", "", "", "localhost", sys::TlsHandshakeFailed},
  };
  for (const Case& c : cases) {
    NginxServer server;
    int port = StartServer(&server, c.kind, c.certificate, c.directives);
    ASSERT_NE(port, 0) << c.name;
    int s = ConnectLoopback(port);
    ASSERT_NE(s, sys::kNoSocket) << c.name;
    sys::TlsResult result = sys::TlsOk;
    std::unique_ptr<sys::TlsSession> session = sys::TlsConnect(s, c.host, 5000, &result);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_FALSE(session) << c.name;
    sys::NetClose(s);
  }
}

// The floor of strength: a forward-secret key exchange (ECDHE, or DHE of 2048 bits or more),
// keys of 2048 bits RSA or 256 bits EC, no signature made with SHA-1. Each weak server is
// refused, as untrusted or, where the client offers nothing the server takes, by a handshake
// that fails (the job takes either as the same refusal); the strong forms of the same are taken.
TEST(Tls, FloorOfStrength) {
  const std::string dhe = "ssl_protocols TLSv1.2; ssl_ciphers DHE-RSA-AES128-GCM-SHA256; ";
  enum Outcome { Refused, Untrusted, Taken, TakenWhereTheGroupIsTold };
  struct Case {
    const char* kind;  // the kind of server (tests/sys/with-tls-servers)
    const char* certificate;
    std::string directives;
    bool weak;
    Outcome expected;
  };
  const Case cases[] = {
      {"static_rsa", "server.pem", "ssl_protocols TLSv1.2; ssl_ciphers AES128-SHA;", true, Refused},
      {"dhe1024", "server.pem", dhe + "ssl_dhparam " + TestTlsFile("dh1024.pem") + ";", true,
       Untrusted},
      {"weak_key", "weak-key.pem", "", true, Untrusted},
      {"sha1", "sha1.pem", "", true, Untrusted},
      // Wine's system TLS tells no DHE group's size, and a size not told is refused.
      {"dhe2048", "server.pem", dhe + "ssl_dhparam " + TestTlsFile("dh2048.pem") + ";", false,
       TakenWhereTheGroupIsTold},
      {"ec", "ec.pem", "", false, Taken},
  };
  for (const Case& c : cases) {
    NginxServer server;
    int port = StartServer(&server, c.kind, c.certificate, c.directives, c.weak);
    ASSERT_NE(port, 0) << c.kind;
    int s = ConnectLoopback(port);
    ASSERT_NE(s, sys::kNoSocket) << c.kind;
    sys::TlsResult result = sys::TlsUnavailable;
    std::unique_ptr<sys::TlsSession> session = sys::TlsConnect(s, "localhost", 5000, &result);
    switch (c.expected) {
      case Refused:
        EXPECT_TRUE(result == sys::TlsUntrusted || result == sys::TlsHandshakeFailed)
            << c.kind << ": " << result;
        break;
      case Untrusted:
        EXPECT_EQ(result, sys::TlsUntrusted) << c.kind;
        break;
      case Taken:
        EXPECT_EQ(result, sys::TlsOk) << c.kind;
        break;
      case TakenWhereTheGroupIsTold:
#ifdef _WIN32
        EXPECT_TRUE(result == sys::TlsOk || result == sys::TlsUntrusted) << c.kind << ": " << result;
#else
        EXPECT_EQ(result, sys::TlsOk) << c.kind;
#endif
        break;
    }
    EXPECT_EQ(session != nullptr, result == sys::TlsOk) << c.kind;
    if (session) session->Shutdown();
    session.reset();
    sys::NetClose(s);
  }
}

// Later connections to the same server may resume the first one's session; a name the
// certificate does not hold is refused all the same, resumed or not.
TEST(Tls, ResumedSessionKeepsTheNameCheck) {
  NginxServer server;
  int port = StartServer(&server, "trusted", "server.pem",
                         "add_header X-Reused $ssl_session_reused always;");
  ASSERT_NE(port, 0);
  // One GET of hello.txt as host; the reply, or empty when the handshake failed.
  auto get = [port](const char* host, sys::TlsResult* result) {
    int s = ConnectLoopback(port);
    std::string reply;
    if (s == sys::kNoSocket) return reply;
    std::unique_ptr<sys::TlsSession> session = sys::TlsConnect(s, host, 5000, result);
    std::string request = "GET /hello.txt HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    if (session && session->Send(request.data(), static_cast<int>(request.size())) > 0)
      ReadToEnd(session.get(), s, &reply);
    if (session) session->Shutdown();
    session.reset();
    sys::NetClose(s);
    return reply;
  };
  sys::TlsResult result = sys::TlsUnavailable;
  std::string first = get("localhost", &result);
  ASSERT_EQ(result, sys::TlsOk);
  EXPECT_NE(first.find("hello over tls"), std::string::npos) << first;
  std::string second = get("localhost", &result);
  ASSERT_EQ(result, sys::TlsOk);
  EXPECT_NE(second.find("hello over tls"), std::string::npos) << second;
#ifndef _WIN32
  // Natively the second connection resumes: nginx marks it "r".
  EXPECT_NE(first.find("X-Reused: ."), std::string::npos) << first;
  EXPECT_NE(second.find("X-Reused: r"), std::string::npos) << second;
#endif
  for (const char* other : {"elsewhere.localhost", "127.0.0.2"}) {
    result = sys::TlsOk;
    EXPECT_EQ(get(other, &result), "") << other;
    EXPECT_EQ(result, sys::TlsUntrusted) << other;
  }
}

TEST(Tls, SilentServerEndsAtTheDeadline) {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 4, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  int s = ConnectLoopback(port);  // completes in the backlog; nobody ever answers
  ASSERT_NE(s, sys::kNoSocket);
  auto start = std::chrono::steady_clock::now();
  sys::TlsResult result = sys::TlsOk;
  EXPECT_FALSE(sys::TlsConnect(s, "localhost", 300, &result));
  EXPECT_EQ(result, sys::TlsConnectionLost);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  sys::NetClose(s);
  sys::NetClose(listener);
}

// A stop from another thread ends a handshake that waits for a server that never answers,
// long before its deadline, whether or not the shutdown wakes the wait.
TEST(Tls, StopEndsAHandshakeWithASilentServer) {
  int port = 0;
  int listener = sys::NetListenLoopback(0, 4, &port);
  ASSERT_NE(listener, sys::kNoSocket);
  for (bool shutDown : {false, true}) {
    int s = ConnectLoopback(port);
    ASSERT_NE(s, sys::kNoSocket);
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop = true;
      if (shutDown) sys::NetShutdown(s);
    });
    auto start = std::chrono::steady_clock::now();
    sys::TlsResult result = sys::TlsOk;
    EXPECT_FALSE(sys::TlsConnect(s, "localhost", 60000, &result, [&] { return stop.load(); }));
    EXPECT_EQ(result, sys::TlsConnectionLost);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << shutDown;
    stopper.join();
    sys::NetClose(s);
  }
  sys::NetClose(listener);
}

TEST(Tls, ShutdownOfTheSocketEndsABlockedReceive) {
  TrustedSession t;
  ASSERT_NO_FATAL_FAILURE(t.Open());
  // No request: the receive waits for a reply that never comes, until the stop.
  const int s = t.s;
  std::thread stopper([s] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sys::NetShutdown(s);
  });
  auto start = std::chrono::steady_clock::now();
  char byte;
  EXPECT_LE(t.session->Receive(&byte, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  stopper.join();
}

}  // namespace

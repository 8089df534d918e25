// A real nginx serving a folder on 127.0.0.1 for one test (scripts/package-server does the
// work): HTTP/1.1, Content-Length, open-ended ranges answered with 206, and an access log that
// records each request with the Range header it carried. Stopped by Stop() or the destructor.
//
// Natively each Start() runs its own nginx. A cross-built test under Wine cannot start a Linux
// program, so its test command runs through tests/support/with-package-server, which starts one
// nginx for the test and passes its port, folder and log in the environment; Start() then takes
// that server (its own fresh folder: leave rootFolder empty and put the files into Root()).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class NginxServer {
 public:
  struct Request {         // one access-log line
    std::string line;      // the request line as sent, e.g. "GET http://h/download/a HTTP/1.1"
    int status = 0;        // the status nginx answered with
    int64_t bytes = 0;     // body bytes nginx sent (fewer when the client closed early)
    std::string range;     // the Range header's value, empty when there was none
  };

  NginxServer() = default;
  ~NginxServer() { Stop(); }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Serves rootFolder at "/" (empty: a fresh folder of the server's own, see Root()) on
  // port (0: a free one). directives: nginx lines for the server block, e.g. "limit_rate 512k;".
  // False, with Error() telling why, when nginx did not come up.
  bool Start(const std::string& rootFolder = std::string(), int port = 0,
             const std::string& directives = std::string());
  // Makes the next Start serve HTTPS (TLS 1.2 and 1.3) with this certificate (PEM, its key
  // beside it as .key), e.g. TestTlsFile("server.pem"); empty: plain HTTP again. Under Wine
  // the test's PACKAGE_SERVER_TLS environment must name the same file.
  void UseTls(const std::string& certificatePem) { tls_ = certificatePem; }
  void Stop();

  bool Running() const { return port_ != 0; }
  int Port() const { return port_; }
  const std::string& Root() const { return root_; }     // no separator at the end
  const std::string& Error() const { return error_; }

  // The access log so far. nginx writes a line when it has finished a request, which may be a
  // moment after the client has read the last byte: WaitForRequests waits for at least count
  // lines (up to 10 s) and returns what is there then.
  std::vector<std::string> LogLines() const;
  std::vector<Request> Requests() const;
  std::vector<Request> WaitForRequests(size_t count) const;

  static bool ParseLogLine(const std::string& text, Request* request);

 private:
  std::string folder_;     // natively: the server's own temporary folder (config, logs)
  std::string root_;
  std::string logPath_;
  int port_ = 0;
  bool ownsProcess_ = false;
  std::string error_;
  std::string tls_;
};

// A file of the test TLS material made in the build tree (tests/support/tls/make-test-ca):
// "ca.pem", "server.pem", "other.pem", "expired.pem", "wrong-host.pem"...
std::string TestTlsFile(const std::string& name);

// Directives for Start() that pass every request on to 127.0.0.1:port, unbuffered, so that
// what that server does to a reply (the fault proxy's cuts and stalls) reaches the client as it
// happens: with UseTls, a TLS front for a server that speaks plain HTTP.
std::string PassOnDirectives(int port);

// A small HTTP proxy for tests: sits between the engine and nginx on loopback and, per request,
// passes the reply through or damages it on purpose. A policy, called once for each request
// that arrives, picks the plan for it: by the request itself, or by the number of its
// connection (one request per connection). Every request (and every connection that never sent
// one) is recorded, so tests can check exactly what the engine asked for. The engine tests, the
// soak and, through its command-line front (tool/), the end-to-end tests use it.
//
// The engine speaks to it as to the server itself, or as to its proxy: the request target
// stays the absolute URL, which nginx accepts. A CONNECT is answered "HTTP/1.1 200" and then
// tunnelled to the server unchanged (unless its plan is NotFound or Status, 407 say, which
// answer it instead). Works natively and under Wine (plain loopback sockets through sys/).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FaultProxy {
 public:
  enum class Fault {
    None,             // pass through
    CutAfter,         // close the connection after `byteCount` body bytes (see countHeader)
    StallAfter,       // send `byteCount` body bytes, then fall silent (see stallMs)
    ResetAfter,       // send `byteCount` body bytes, then close with a reset, not an orderly
                      // end
    Http10,           // status line "HTTP/1.0 ..." instead of "HTTP/1.1 ..."
    IgnoreRange,      // drop the Range line: the server answers 200 with the whole file
    NotFound,         // answer 404 without asking the server
    Status,           // answer with `status` (403, 503...) without asking the server
    TrickleHeader,    // send the reply's header one byte every `trickleMs`
    TrickleBody,      // send the header whole, then the body `trickleBytes` every `trickleMs`:
                      // its first `byteCount` (then the rest at full speed), or when
                      // `byteCount` is 0 a few KiB, after which the reply ends
    ShiftRange,       // ask the server for the range from byte `rangeFrom` instead: a 206
                      // that answers another range than the one asked
    OversizedHeader,  // a response header of more than 1024 bytes before the real one's lines
    LengthOverride,   // Content-Length replaced by `contentLength`
    Reply,            // send `reply` as it is (header and body), then close, without asking
                      // the server: a reply made by hand
    // Replies that are not the file, as a line in the way sends them:
    AlteredRange,     // the server's own status line and Content-Range (the asked start, the
                      // true total), but `page` for body: Content-Type text/html and the page's
                      // Content-Length, far short of the range
    Page,             // a 200 with `page` (text/html), without asking the server: a captive
                      // portal's login page, or a line that answers a range with a page
    PortalRedirect,   // a 302 to kPortalPath on the same host, without asking the server; a
                      // request for kPortalPath itself gets the Page
  };
  // The page of Page, AlteredRange and PortalRedirect when the plan's `page` is empty: a
  // login page of 128 bytes.
  static const char kLoginPage[];
  static const char kPortalPath[];  // "/portal/login.html"

  struct Plan {
    Fault fault = Fault::None;
    int64_t byteCount = 0;      // CutAfter, StallAfter, ResetAfter, TrickleBody: bytes sent first
    int status = 0;             // Status: the status answered
    uint32_t rangeFrom = 0;     // ShiftRange: the offset asked for instead
    int64_t contentLength = 0;  // LengthOverride: the Content-Length written
    // The header is relayed as part of the body: the byte limit of CutAfter, StallAfter and
    // ResetAfter and the rate count the reply from its first byte, so that a fault can also
    // strike inside the header (0: before any byte).
    bool countHeader = false;
    unsigned stallMs = 0;       // StallAfter: close after this long (0: when the client goes)
    std::string path;           // not empty: ask the server for this path instead
    uint32_t throttleBytes = 0; // not 0: relay at most this many body bytes per 10 ms
    uint32_t bytesPerSecond = 0;  // not 0: hold the relayed reply to this average rate
    unsigned trickleMs = 1000;  // TrickleHeader, TrickleBody: the pause between steps
    std::string headerLines;    // NotFound, Status: more header lines, each ending in CR LF
    uint32_t trickleBytes = 1;  // TrickleBody: the bytes of one step
    std::string reply;          // Reply: every byte of it
    // Not empty: a gate that a test moves while the reply flows. The reply passes at full
    // speed while fewer bytes than gate() have gone (asked again as it goes; below 0: no
    // limit), and past that `trickleBytes` every `trickleMs`, so the download stays under way.
    std::function<int64_t()> gate;
    std::string page;           // AlteredRange, Page, PortalRedirect: the HTML body (empty:
                                // kLoginPage)
  };
  struct Request {
    int index = 0;              // 0 for the first request the proxy saw
    int connection = 0;         // 0 for the first connection accepted, silent ones included
    std::string target;         // the request target as sent, e.g. "http://h/download/a"
    bool hasRange = false;
    uint32_t rangeStart = 0;    // from "Range: bytes=N-"
    std::string text;           // the whole request header as received
    uint32_t tick = 0;          // sys::TickCount() when the request had arrived
  };
  using Policy = std::function<Plan(const Request&)>;

  FaultProxy() = default;
  ~FaultProxy() { Stop(); }
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // Listens on listenPort of 127.0.0.1 (0: a free one) and forwards to upstreamPort there.
  bool Start(int upstreamPort, Policy policy = Policy(), int listenPort = 0);
  void Stop();
  void SetPolicy(Policy policy);
  // CONNECTs tunnel to this port of 127.0.0.1 instead of the upstream (0: the upstream), so
  // that plain requests and tunnels can reach different servers (an http URL that redirects
  // to https).
  void SetTunnelPort(int port) { tunnelPort_.store(port); }
  int Port() const { return port_; }

  std::vector<Request> Requests() const;
  int Connections() const { return connections_.load(); }
  // Connections that closed without sending a request.
  int SilentConnections() const { return silent_.load(); }

 private:
  void AcceptLoop();
  void Serve(int client, int connection);
  bool ReadRequest(int client, std::string* text);
  void Relay(int client, int upstream, const Plan& plan);
  void Tunnel(int client, int upstream, std::string pending);
  bool Pass(int client, int upstream, std::string pending, const Plan& plan);
  void Pace(int64_t sent, uint32_t began, uint32_t bytesPerSecond);
  bool Quiet(int s, unsigned ms);
  bool SendAll(int s, const char* data, size_t length);
  bool Trickle(int s, const std::string& bytes, unsigned everyMs, size_t step = 1);
  int RecvSome(int s, char* buffer, int size, bool* closed);
  void SendPage(int client, const Request& request, const Plan& plan);
  Plan Decide(Request* request);

  int listener_ = -1;
  int port_ = 0;
  int upstreamPort_ = 0;
  std::atomic<int> tunnelPort_{0};
  std::atomic<int> stopping_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> silent_{0};
  std::thread acceptThread_;
  mutable std::mutex lock_;  // guards everything below
  Policy policy_;
  std::vector<Request> requests_;
  std::vector<std::thread> servers_;
};

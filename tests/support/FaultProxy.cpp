#include "tests/support/FaultProxy.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include "sys/Files.h"
#include "sys/Net.h"
#include "tests/support/SocketReset.h"

namespace {

const unsigned kPollMs = 100;      // socket time-out, so every loop can look at stopping_
const unsigned kGiveUpMs = 30000;  // a peer silent this long is gone
const unsigned kForever = ~0u;
const char kHeaderEnd[] = "\r\n\r\n";

uint32_t Elapsed(uint32_t since) { return sys::TickCount() - since; }

}  // namespace

const char FaultProxy::kLoginPage[] =
    "<html><head><title>Sign in</title></head><body><form action=\"/portal/login\">"
    "Sign in to reach this network.</form></body></html>\n";
const char FaultProxy::kPortalPath[] = "/portal/login.html";

bool FaultProxy::Start(int upstreamPort, Policy policy, int listenPort) {
  Stop();
  stopping_.store(0);
  upstreamPort_ = upstreamPort;
  connections_.store(0);
  silent_.store(0);
  {
    std::lock_guard<std::mutex> hold(lock_);
    policy_ = std::move(policy);
    requests_.clear();
  }
  listener_ = sys::NetListenLoopback(listenPort, 64, &port_);
  if (listener_ == sys::kNoSocket) return false;
  acceptThread_ = std::thread(&FaultProxy::AcceptLoop, this);
  return true;
}

void FaultProxy::Stop() {
  if (listener_ == sys::kNoSocket) return;
  stopping_.store(1);
  // A blocked accept wakes for a connection of our own.
  int wake = sys::NetOpenStream();
  uint32_t address = 0;
  if (wake != sys::kNoSocket && sys::NetResolveIPv4("127.0.0.1", &address)) {
    sys::NetConnectStart(wake, address, port_);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  if (wake != sys::kNoSocket) sys::NetClose(wake);
  sys::NetClose(listener_);
  listener_ = sys::kNoSocket;
  std::vector<std::thread> servers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    servers.swap(servers_);
  }
  for (std::thread& server : servers) server.join();
  port_ = 0;
}

void FaultProxy::SetPolicy(Policy policy) {
  std::lock_guard<std::mutex> hold(lock_);
  policy_ = std::move(policy);
}

std::vector<FaultProxy::Request> FaultProxy::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

void FaultProxy::AcceptLoop() {
  while (!stopping_.load()) {
    int client = sys::NetAccept(listener_);
    if (client == sys::kNoSocket) {
      sys::SleepMs(10);
      continue;
    }
    if (stopping_.load()) {
      sys::NetClose(client);
      break;
    }
    // Numbered here, in the order the connections arrived.
    int connection = connections_.fetch_add(1);
    std::lock_guard<std::mutex> hold(lock_);
    servers_.emplace_back(&FaultProxy::Serve, this, client, connection);
  }
}

// Up to size bytes; 0 with *closed false when nothing came within the poll time. A receive
// error that comes back at once (not a time-out) counts as a closed peer.
int FaultProxy::RecvSome(int s, char* buffer, int size, bool* closed) {
  uint32_t start = sys::TickCount();
  int got = sys::NetRecv(s, buffer, size);
  *closed = got == 0 || (got < 0 && Elapsed(start) < kPollMs / 2);
  return got > 0 ? got : 0;
}

bool FaultProxy::SendAll(int s, const char* data, size_t length) {
  uint32_t lastProgress = sys::TickCount();
  while (length > 0) {
    if (stopping_.load() || Elapsed(lastProgress) > kGiveUpMs) return false;
    uint32_t start = sys::TickCount();
    int sent = sys::NetSend(s, data, static_cast<int>(length));
    if (sent > 0) {
      data += sent;
      length -= static_cast<size_t>(sent);
      lastProgress = sys::TickCount();
    } else if (Elapsed(start) < kPollMs / 2) {
      return false;  // a real error, not a full buffer
    }
  }
  return true;
}

bool FaultProxy::ReadRequest(int client, std::string* text) {
  uint32_t lastProgress = sys::TickCount();
  char buffer[2048];
  while (text->find(kHeaderEnd) == std::string::npos) {
    if (stopping_.load() || Elapsed(lastProgress) > kGiveUpMs) return false;
    bool closed = false;
    int got = RecvSome(client, buffer, sizeof buffer, &closed);
    if (closed) return false;
    if (got > 0) {
      text->append(buffer, static_cast<size_t>(got));
      lastProgress = sys::TickCount();
    }
  }
  return true;
}

FaultProxy::Plan FaultProxy::Decide(Request* request) {
  std::lock_guard<std::mutex> hold(lock_);
  request->tick = sys::TickCount();
  request->index = static_cast<int>(requests_.size());
  requests_.push_back(*request);
  return policy_ ? policy_(*request) : Plan();
}

namespace {

FaultProxy::Request ParseRequest(const std::string& text) {
  FaultProxy::Request request;
  request.text = text;
  size_t firstSpace = text.find(' ');
  size_t secondSpace = firstSpace == std::string::npos ? firstSpace : text.find(' ', firstSpace + 1);
  if (secondSpace != std::string::npos)
    request.target = text.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  size_t range = text.find("\r\nRange: bytes=");
  if (range != std::string::npos) {
    request.hasRange = true;
    request.rangeStart = static_cast<uint32_t>(strtoul(text.c_str() + range + 15, nullptr, 10));
  }
  return request;
}

// The request that goes on to the server: another path when asked, no Range line when the
// fault says so, and one reply per connection.
std::string UpstreamRequest(const std::string& text, const FaultProxy::Plan& plan) {
  std::string request = text.substr(0, text.find(kHeaderEnd) + 2);
  if (!plan.path.empty()) {
    size_t firstSpace = request.find(' ');
    size_t secondSpace = request.find(' ', firstSpace + 1);
    request.replace(firstSpace + 1, secondSpace - firstSpace - 1, plan.path);
  }
  bool dropRange = plan.fault == FaultProxy::Fault::IgnoreRange ||
                   plan.fault == FaultProxy::Fault::ShiftRange;
  size_t range = request.find("\r\nRange: ");
  if (dropRange && range != std::string::npos) {
    size_t lineEnd = request.find("\r\n", range + 2);
    request.erase(range, lineEnd - range);
  }
  if (plan.fault == FaultProxy::Fault::ShiftRange) {
    size_t lineEnd = request.find("\r\n");
    request.insert(lineEnd, "\r\nRange: bytes=" + std::to_string(plan.rangeFrom) + "-");
  }
  return request + "Connection: close\r\n\r\n";
}

std::string PageOf(const FaultProxy::Plan& plan) {
  return plan.page.empty() ? std::string(FaultProxy::kLoginPage) : plan.page;
}

bool StartsWithNoCase(const std::string& line, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) !=
                                std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The header without its Content-Type and Content-Length lines, and with the page's own: the
// status line and the rest (Content-Range among them) stay the server's.
std::string PageHeader(const std::string& header, size_t pageLength) {
  std::string kept;
  for (size_t at = 0; at < header.size();) {
    size_t lineEnd = header.find("\r\n", at);
    if (lineEnd == std::string::npos || lineEnd == at) break;  // the blank line ends it
    std::string line = header.substr(at, lineEnd - at);
    bool replaced = StartsWithNoCase(line, "Content-Type:") ||
                    StartsWithNoCase(line, "Content-Length:");
    if (!replaced) kept += line + "\r\n";
    at = lineEnd + 2;
  }
  return kept + "Content-Type: text/html\r\nContent-Length: " + std::to_string(pageLength) +
         "\r\n\r\n";
}

std::string ChangeHeader(std::string header, const FaultProxy::Plan& plan) {
  using Fault = FaultProxy::Fault;
  if (plan.fault == Fault::Http10 && header.compare(0, 8, "HTTP/1.1") == 0)
    header.replace(0, 8, "HTTP/1.0");
  if (plan.fault == Fault::LengthOverride) {
    size_t at = header.find("Content-Length:");
    if (at != std::string::npos) {
      size_t lineEnd = header.find("\r\n", at);
      header.replace(at, lineEnd - at, "Content-Length: " + std::to_string(plan.contentLength));
    }
  }
  if (plan.fault == Fault::OversizedHeader) {
    size_t statusEnd = header.find("\r\n") + 2;
    header.insert(statusEnd, "X-Filler: " + std::string(1100, 'a') + "\r\n");
  }
  return header;
}

}  // namespace

void FaultProxy::Serve(int client, int connection) {
  sys::NetSetTimeouts(client, kPollMs);
  std::string text;
  if (!ReadRequest(client, &text)) {
    if (text.empty()) silent_.fetch_add(1);
    sys::NetClose(client);
    return;
  }
  Request request = ParseRequest(text);
  request.connection = connection;
  Plan plan = Decide(&request);
  if (plan.fault == Fault::Page || plan.fault == Fault::PortalRedirect) {
    SendPage(client, request, plan);
    sys::NetClose(client);
    return;
  }
  if (plan.fault == Fault::Reply) {
    SendAll(client, plan.reply.data(), plan.reply.size());
    sys::NetClose(client);
    return;
  }
  if (plan.fault == Fault::NotFound || plan.fault == Fault::Status) {
    int status = plan.fault == Fault::NotFound ? 404 : plan.status;
    std::string reply = "HTTP/1.1 " + std::to_string(status) +
                        " Refused\r\n" + plan.headerLines +
                        "Content-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(client, reply.data(), reply.size());
    sys::NetClose(client);
    return;
  }
  bool tunnel = text.compare(0, 8, "CONNECT ") == 0;
  int upstreamPort = tunnel && tunnelPort_.load() ? tunnelPort_.load() : upstreamPort_;
  int upstream = sys::NetOpenStream();
  uint32_t address = 0;
  bool connected = upstream != sys::kNoSocket && sys::NetResolveIPv4("127.0.0.1", &address) &&
                   sys::NetSetBlocking(upstream, false);
  if (connected) {
    sys::NetConnectStart(upstream, address, upstreamPort);
    connected = sys::NetWaitConnected(upstream, 5000) && sys::NetSetBlocking(upstream, true);
  }
  if (connected && tunnel) {
    sys::NetSetTimeouts(upstream, kPollMs);
    const char opened[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (SendAll(client, opened, sizeof opened - 1))
      Tunnel(client, upstream, text.substr(text.find(kHeaderEnd) + 4));
  } else if (connected) {
    sys::NetSetTimeouts(upstream, kPollMs);
    std::string forward = UpstreamRequest(text, plan);
    if (SendAll(upstream, forward.data(), forward.size())) Relay(client, upstream, plan);
  }
  if (upstream != sys::kNoSocket) sys::NetClose(upstream);
  sys::NetClose(client);
}

// A captive portal's answer: its login page, or a redirect to it (unless this is the request
// for it). Sent whole, then the connection closes.
void FaultProxy::SendPage(int client, const Request& request, const Plan& plan) {
  std::string page = PageOf(plan);
  bool forPage = request.target.find(kPortalPath) != std::string::npos;
  std::string reply;
  if (plan.fault == Fault::PortalRedirect && !forPage) {
    reply = std::string("HTTP/1.1 302 Found\r\nLocation: ") + kPortalPath +
            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  } else {
    reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
  }
  SendAll(client, reply.data(), reply.size());
}

// A CONNECT's tunnel: the bytes of both sides passed on unchanged until either side closes.
// pending: what the client sent after its CONNECT header.
void FaultProxy::Tunnel(int client, int upstream, std::string pending) {
  if (!pending.empty() && !SendAll(upstream, pending.data(), pending.size())) return;
  char buffer[16384];
  uint32_t lastProgress = sys::TickCount();
  while (!stopping_.load() && Elapsed(lastProgress) < kGiveUpMs) {
    bool moved = false;
    for (int side = 0; side < 2; ++side) {
      int from = side == 0 ? client : upstream, to = side == 0 ? upstream : client;
      if (!sys::NetWaitReadable(from, 5)) continue;
      bool closed = false;
      int got = RecvSome(from, buffer, sizeof buffer, &closed);
      if (closed || (got > 0 && !SendAll(to, buffer, size_t(got)))) return;
      moved = moved || got > 0;
    }
    if (moved) lastProgress = sys::TickCount();
  }
}

// Sends nothing for ms (kForever: until the peer goes); false when the peer has gone or a
// stop comes first.
bool FaultProxy::Quiet(int s, unsigned ms) {
  for (uint32_t since = sys::TickCount(); ms == kForever || Elapsed(since) < ms;) {
    if (stopping_.load()) return false;
    bool closed = false;
    char ignored[256];
    RecvSome(s, ignored, sizeof ignored, &closed);  // waits up to the poll time
    if (closed) return false;
  }
  return true;
}

// `step` bytes, then a pause, until the bytes are sent, the client has gone or a stop comes.
bool FaultProxy::Trickle(int s, const std::string& bytes, unsigned everyMs, size_t step) {
  for (size_t at = 0; at < bytes.size(); at += step) {
    size_t take = bytes.size() - at < step ? bytes.size() - at : step;
    if (!SendAll(s, bytes.data() + at, take) || !Quiet(s, everyMs)) return false;
  }
  return true;
}

void FaultProxy::Relay(int client, int upstream, const Plan& plan) {
  // The reply's header first, whole, so that its lines can be changed.
  std::string reply;
  char buffer[16384];
  uint32_t lastProgress = sys::TickCount();
  while (reply.find(kHeaderEnd) == std::string::npos) {
    if (stopping_.load() || Elapsed(lastProgress) > kGiveUpMs) return;
    bool closed = false;
    int got = RecvSome(upstream, buffer, sizeof buffer, &closed);
    if (got > 0) {
      reply.append(buffer, static_cast<size_t>(got));
      lastProgress = sys::TickCount();
    } else if (closed) {
      return;
    }
  }
  size_t headerLength = reply.find(kHeaderEnd) + 4;
  std::string header = ChangeHeader(reply.substr(0, headerLength), plan);
  std::string pending = reply.substr(headerLength);
  if (plan.fault == Fault::TrickleHeader) {
    Trickle(client, header, plan.trickleMs);
    return;
  }
  if (plan.fault == Fault::AlteredRange) {
    std::string page = PageOf(plan);
    std::string altered = PageHeader(header, page.size()) + page;
    SendAll(client, altered.data(), altered.size());
    return;
  }
  if (plan.countHeader)
    pending.insert(0, header);
  else if (!SendAll(client, header.data(), header.size()))
    return;
  if (plan.fault == Fault::TrickleBody) {
    // The bytes to trickle; without a count, enough of the body for any trickle a test waits
    // out.
    size_t count = plan.byteCount > 0 ? size_t(plan.byteCount) : 4096;
    bool closed = false;
    while (pending.size() < count && !closed && !stopping_.load()) {
      int got = RecvSome(upstream, buffer, sizeof buffer, &closed);
      if (got > 0) pending.append(buffer, static_cast<size_t>(got));
    }
    if (plan.byteCount <= 0) count = pending.size();
    size_t step = plan.trickleBytes ? plan.trickleBytes : 1;
    if (!Trickle(client, pending.substr(0, count), plan.trickleMs, step) || plan.byteCount <= 0)
      return;
    pending.erase(0, count);  // the rest goes at full speed
  }
  if (!Pass(client, upstream, std::move(pending), plan)) return;
  // The byte limit was reached.
  if (plan.fault == Fault::StallAfter) {
    // The client ends this by closing after its receive time-out, or the stall's time ends it.
    Quiet(client, plan.stallMs ? plan.stallMs : kForever);
  } else if (plan.fault == Fault::ResetAfter) {
    ResetOnClose(client);
  }
}

// Relays pending, then the rest of the server's reply, in slices held to the plan's rate;
// true when it stopped at the plan's byte limit rather than at the reply's end.
bool FaultProxy::Pass(int client, int upstream, std::string pending, const Plan& plan) {
  bool limited = plan.fault == Fault::CutAfter || plan.fault == Fault::StallAfter ||
                 plan.fault == Fault::ResetAfter;
  char buffer[16384];
  size_t slice = sizeof buffer;
  if (plan.throttleBytes && slice > plan.throttleBytes) slice = plan.throttleBytes;
  // A twentieth of a second's worth at a time keeps the rate even.
  if (plan.bytesPerSecond && slice > plan.bytesPerSecond / 20 + 1)
    slice = plan.bytesPerSecond / 20 + 1;
  int64_t sent = 0;
  bool upstreamClosed = false;
  uint32_t began = sys::TickCount();
  uint32_t lastProgress = began;
  while (!stopping_.load()) {
    if (limited && sent >= plan.byteCount) return true;
    if (pending.empty()) {
      if (upstreamClosed || Elapsed(lastProgress) > kGiveUpMs) return false;
      int got = RecvSome(upstream, buffer, sizeof buffer, &upstreamClosed);
      if (got > 0) {
        pending.assign(buffer, static_cast<size_t>(got));
        lastProgress = sys::TickCount();
      }
      continue;
    }
    size_t take = pending.size() < slice ? pending.size() : slice;
    if (limited && int64_t(take) > plan.byteCount - sent) take = size_t(plan.byteCount - sent);
    int64_t gate = plan.gate ? plan.gate() : -1;
    bool gated = gate >= 0 && sent >= gate;
    size_t step = plan.trickleBytes ? plan.trickleBytes : 1;
    if (gated && take > step) take = step;
    if (!gated && gate >= 0 && int64_t(take) > gate - sent) take = size_t(gate - sent);
    Pace(sent, began, plan.bytesPerSecond);
    if (!SendAll(client, pending.data(), take)) return false;
    pending.erase(0, take);
    sent += int64_t(take);
    if (plan.throttleBytes) sys::SleepMs(10);
    if (gated && !Quiet(client, plan.trickleMs)) return false;
  }
  return false;
}

// Waits until sending more than `sent` bytes since `began` keeps to the rate.
void FaultProxy::Pace(int64_t sent, uint32_t began, uint32_t bytesPerSecond) {
  if (!bytesPerSecond) return;
  uint32_t dueMs = static_cast<uint32_t>(sent * 1000 / bytesPerSecond);
  while (!stopping_.load() && Elapsed(began) < dueMs) sys::SleepMs(5);
}

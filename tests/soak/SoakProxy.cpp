/*
 * Relays loopback connections to an upstream port and can spoil a reply on purpose. Start opens
 * the listener and the accept thread; AcceptLoop numbers a connection and hands it to a Serve
 * thread, which asks the plan for its fault, reads the request head, forwards it and lets Relay
 * copy the reply back. Waits for input are cut into short polls so that the shared stopping_ flag
 * is noticed, and Stop depends on that when it joins the threads.
 */
#include "tests/soak/SoakProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

const unsigned kStepMs = 50;           // how often a waiting thread looks at the stop flag
const unsigned kRequestLimitMs = 10000;
const size_t kRequestLimit = 16384;

bool SendAll(int s, const char* data, size_t length) {
  while (length > 0) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into an error return; SIGPIPE would by default end the whole process.
    ssize_t n = send(s, data, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

int ConnectLoopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Closing with a zero linger time sends a reset instead of an orderly end.
void CloseWithReset(int s) {
  linger hard;
  hard.l_onoff = 1;
  hard.l_linger = 0;
  setsockopt(s, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(s);
}

std::string WithoutRangeLine(const std::string& request) {
  size_t at = request.find("\r\nRange:");
  if (at == std::string::npos) return request;
  // The search starts past the CRLF just matched, so it finds the one ending the Range line. That
  // one is kept and closes the header before it: "A: 1\r\nRange: x\r\n\r\n" becomes "A:
  // 1\r\n\r\n".
  size_t end = request.find("\r\n", at + 2);
  return request.substr(0, at) + request.substr(end);
}

}  // namespace

std::string SoakFault::Describe() const {
  switch (kind) {
    case Cut: return "cut@" + std::to_string(atByte);
    case Stall: return "stall@" + std::to_string(atByte) + "/" + std::to_string(stallMs) + "ms";
    case Reset: return "reset@" + std::to_string(atByte);
    case Http10: return "http1.0";
    case IgnoreRange: return "200-for-range";
    default: return "none";
  }
}

bool SoakProxy::Start() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return false;
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in at;
  std::memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    close(listener_);
    // Back to -1 so that a later Stop, also the destructor's, returns at once instead of joining a
    // thread that was never started.
    listener_ = -1;
    return false;
  }
  port_ = ntohs(at.sin_port);
  acceptThread_ = std::thread(&SoakProxy::AcceptLoop, this);
  return true;
}

void SoakProxy::Stop() {
  if (listener_ < 0) return;
  stopping_ = true;
  // The accept thread goes first: once it has ended, nothing adds to threads_, so the joins below
  // cover all of them and can hold the lock meanwhile.
  acceptThread_.join();
  close(listener_);
  listener_ = -1;
  std::lock_guard<std::mutex> hold(threadsLock_);
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void SoakProxy::AcceptLoop() {
  while (!stopping_) {
    pollfd p = {listener_, POLLIN, 0};
    if (poll(&p, 1, kStepMs) != 1) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    int index = connections_++;
    std::lock_guard<std::mutex> hold(threadsLock_);
    threads_.emplace_back(&SoakProxy::Serve, this, client, index);
  }
}

bool SoakProxy::Quiet(unsigned ms, int client) {
  for (unsigned waited = 0; waited < ms; waited += kStepMs) {
    if (stopping_) return false;
    pollfd p = {client, POLLIN, 0};
    if (poll(&p, 1, kStepMs) == 1) {
      char probe;
      if (recv(client, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;  // it left
    }
  }
  return true;
}

bool SoakProxy::ReadRequest(int client, std::string* request) {
  // Only polls without input add to waited; a client that keeps sending is bounded by the size
  // limit instead.
  for (unsigned waited = 0; waited < kRequestLimitMs && !stopping_;) {
    pollfd p = {client, POLLIN, 0};
    if (poll(&p, 1, kStepMs) != 1) {
      waited += kStepMs;
      continue;
    }
    char chunk[2048];
    ssize_t n = recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    request->append(chunk, static_cast<size_t>(n));
    if (request->find("\r\n\r\n") != std::string::npos) return true;
    if (request->size() > kRequestLimit) return false;
  }
  return false;
}

void SoakProxy::Serve(int client, int index) {
  std::string request;
  SoakFault fault = plan_(index);
  int upstream = -1;
  if (ReadRequest(client, &request)) {
    if (fault.kind == SoakFault::IgnoreRange) request = WithoutRangeLine(request);
    upstream = ConnectLoopback(upstreamPort_);
  }
  if (upstream >= 0 && SendAll(upstream, request.data(), request.size())) {
    Relay(client, upstream, fault);
    return;  // Relay closed both
  }
  if (upstream >= 0) close(upstream);
  close(client);
}

void SoakProxy::Relay(int client, int upstream, const SoakFault& fault) {
  bool limited = fault.kind == SoakFault::Cut || fault.kind == SoakFault::Stall ||
                 fault.kind == SoakFault::Reset;
  uint64_t passed = 0;
  bool reset = false;
  // Held to the rate in slices of a twentieth of a second.
  size_t slice = bytesPerSecond_ ? bytesPerSecond_ / 20 + 1 : 16384;
  // At 65536 bytes a second a slice is 3277 bytes. The cap is the size of chunk, which the recv
  // below must not overrun.
  if (slice > 16384) slice = 16384;
  auto began = std::chrono::steady_clock::now();
  // A fault at byte 0 strikes before the reply's first byte.
  bool struck = limited && fault.atByte == 0;
  while (!struck && !stopping_) {
    pollfd p[2] = {{upstream, POLLIN, 0}, {client, POLLIN, 0}};
    if (poll(p, 2, kStepMs) <= 0) continue;
    if (p[1].revents) {  // the engine sends nothing after its request: this is its close
      char probe;
      if (recv(client, &probe, 1, MSG_DONTWAIT) <= 0) break;
    }
    if (!p[0].revents) continue;
    if (bytesPerSecond_) {
      // Pacing is measured from the start, not per slice: with 32768 bytes passed at 65536 a
      // second, the next read is due 500 ms after began. Waiting input makes poll return at once,
      // so the short sleep keeps the loop from spinning.
      auto due = began + std::chrono::milliseconds(passed * 1000 / bytesPerSecond_);
      if (std::chrono::steady_clock::now() < due) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
    }
    char chunk[16384];
    ssize_t n = recv(upstream, chunk, slice, 0);
    if (n <= 0) break;
    size_t length = static_cast<size_t>(n);
    // "HTTP/1.1" becomes "HTTP/1.0": the eighth byte of the reply.
    if (fault.kind == SoakFault::Http10 && passed <= 7 && passed + length > 7 &&
        chunk[7 - passed] == '1')
      chunk[7 - passed] = '0';
    // Passes on exactly atByte bytes: with atByte 300, 200 already passed and 150 just read,
    // length becomes 100 and the loop ends after sending them.
    if (limited && passed + length >= fault.atByte) {
      length = static_cast<size_t>(fault.atByte - passed);
      struck = true;
    }
    if (!SendAll(client, chunk, length)) break;
    passed += length;
  }
  if (struck) {
    // The result is not needed: whether the silence ran out, the client left or a stop came, both
    // sockets are closed next.
    if (fault.kind == SoakFault::Stall) Quiet(fault.stallMs, client);
    reset = fault.kind == SoakFault::Reset;
  }
  close(upstream);
  if (reset)
    CloseWithReset(client);
  else
    close(client);
}

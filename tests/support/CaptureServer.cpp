/*
 * Plays a fixed script of replies to loopback clients from one background thread and keeps what
 * each client sent. Start stores the script before it creates the thread, so Serve and ServeOne
 * read it without a lock. Finished records pass to Received through received_, under mutex_, with
 * changed_ waking the waiting test.
 */
#include "tests/support/CaptureServer.h"

#include <chrono>

#include "sys/Net.h"
#include "tests/support/LoopbackConnect.h"

namespace {

// A connection the client forgets must not hold the server for ever.
const unsigned kServerTimeoutMs = 30000;

bool SendAll(int s, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    int n = sys::NetSend(s, text.data() + sent, static_cast<int>(text.size() - sent));
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Wakes a blocking accept by connecting to it.
void Knock(int port) {
  sys::NetClose(ConnectLoopback(port, 2000));
}

}  // namespace

bool CaptureServer::Start(const std::vector<std::string>& replies, bool closeAfterReplies) {
  // Ends an earlier run first, so no thread still uses the script and records replaced below.
  Stop();
  sys::NetStartup();
  replies_ = replies;
  closeAfterReplies_ = closeAfterReplies;
  received_.clear();
  stopping_ = false;
  listener_ = sys::NetListenLoopback(0, 16, &port_);
  if (listener_ == sys::kNoSocket) {
    sys::NetCleanup();
    return false;
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void CaptureServer::Stop() {
  if (listener_ == sys::kNoSocket) return;
  // Set before the knock, so the accept it wakes finds the flag and Serve returns without
  // recording that connection.
  stopping_ = true;
  Knock(port_);
  // Joined before the listener closes, since Serve still uses it; a connection being served ends
  // first.
  thread_.join();
  sys::NetClose(listener_);
  listener_ = sys::kNoSocket;
  port_ = 0;
  sys::NetCleanup();
}

void CaptureServer::Serve() {
  for (;;) {
    int connection = sys::NetAccept(listener_);
    if (stopping_ || connection == sys::kNoSocket) {
      sys::NetClose(connection);
      return;
    }
    sys::NetSetTimeouts(connection, kServerTimeoutMs);
    std::string bytes = ServeOne(connection);
    sys::NetClose(connection);
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(bytes);
    changed_.notify_all();
  }
}

std::string CaptureServer::ServeOne(int connection) {
  std::string bytes;
  size_t answered = 0;      // replies sent so far
  size_t searchFrom = 0;    // where the next blank line may start
  for (;;) {
    if (answered == replies_.size() && closeAfterReplies_) return bytes;
    char chunk[4096];
    int n = sys::NetRecv(connection, chunk, sizeof chunk);
    if (n <= 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
    size_t blank;
    // One read may complete several headers, or only part of a blank line, which the next read
    // completes. With a blank line found at 36, the next search starts at 40.
    while (answered < replies_.size() &&
           (blank = bytes.find("\r\n\r\n", searchFrom)) != std::string::npos) {
      searchFrom = blank + 4;
      if (!SendAll(connection, replies_[answered++])) return bytes;
    }
  }
}

std::string CaptureServer::Received(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(30), [&] { return received_.size() > index; });
  return index < received_.size() ? received_[index] : std::string();
}

// A loopback server with a script: it records every byte each connection sends and answers
// with fixed replies, so a test can compare the exact request on the wire and feed the client
// any reply, including broken ones. Connections are served one after another, in order.
//
// Reply i of a connection goes out once the client has sent its i-th blank line (the end of a
// request header: "\r\n\r\n"), so a tunnel's CONNECT and the request through it each get their
// own reply. After the last reply (at once, when there are none) the server either keeps
// reading until the client closes, or closes the connection (closeAfterReplies). No replies
// and no closing make a server that accepts and stays silent.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CaptureServer {
 public:
  CaptureServer() = default;
  ~CaptureServer() { Stop(); }
  CaptureServer(const CaptureServer&) = delete;
  CaptureServer& operator=(const CaptureServer&) = delete;

  bool Start(const std::vector<std::string>& replies, bool closeAfterReplies = false);
  void Stop();
  int Port() const { return port_; }

  // Everything connection number index (0 first) sent, once that connection has ended.
  // Waits up to 30 s for it; an empty text when it never came.
  std::string Received(size_t index);

 private:
  void Serve();
  std::string ServeOne(int connection);

  std::vector<std::string> replies_;
  bool closeAfterReplies_ = false;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> received_;
};

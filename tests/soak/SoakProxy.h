// A small HTTP proxy for the soak: it sits between the download job and nginx on loopback and
// does to each connection what the schedule says (cut it, stall it, reset it, turn the reply
// into HTTP/1.0, or drop the request's Range line so that nginx answers 200 with the whole
// file). Connections are numbered in the order they arrive, from 0 (the length request).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SoakFault {
  enum Kind { None, Cut, Stall, Reset, Http10, IgnoreRange };
  Kind kind = None;
  uint32_t atByte = 0;    // reply bytes passed on before a cut, stall or reset
  unsigned stallMs = 0;   // silence before the stalled connection is closed

  std::string Describe() const;
};

class SoakProxy {
 public:
  using Plan = std::function<SoakFault(int connection)>;

  // bytesPerSecond: each connection's reply is held to this rate (0: as fast as it comes), so
  // that downloads last long enough for faults, pauses and replacements to land in them.
  SoakProxy(int upstreamPort, Plan plan, uint32_t bytesPerSecond = 0)
      : upstreamPort_(upstreamPort), plan_(std::move(plan)), bytesPerSecond_(bytesPerSecond) {}
  ~SoakProxy() { Stop(); }
  SoakProxy(const SoakProxy&) = delete;
  SoakProxy& operator=(const SoakProxy&) = delete;

  bool Start();          // listens on a free port of 127.0.0.1
  void Stop();           // ends every connection and waits for their threads
  int Port() const { return port_; }
  int Connections() const { return connections_.load(); }

 private:
  void AcceptLoop();
  void Serve(int client, int index);
  bool ReadRequest(int client, std::string* request);
  void Relay(int client, int upstream, const SoakFault& fault);
  bool Quiet(unsigned ms, int client);  // waits; false when stopping or the client left

  int upstreamPort_;
  Plan plan_;
  uint32_t bytesPerSecond_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptThread_;
  std::mutex threadsLock_;
  std::vector<std::thread> threads_;
};

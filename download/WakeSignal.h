// A wake-up call from one thread to another that waits for it with a time limit: the segment
// workers call the job thread when a segment settles, so the job reacts at once instead of at
// its next poll. A call made while nobody waits is kept for the next wait, so none is lost;
// several calls before a wait count as one.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

class WakeSignal {
 public:
  void Notify() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
    }
    woken_.notify_all();
  }

  // Returns once called, or after ms milliseconds; true when called. Takes the call.
  bool WaitFor(unsigned ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool called = woken_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return pending_; });
    pending_ = false;
    return called;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_ = false;
};

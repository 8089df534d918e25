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
      std::lock_guard<std::mutex> lock(Lock);
      Pending = true;
    }
    Woken.notify_all();
  }

  // Returns once called, or after ms milliseconds; true when called. Takes the call.
  bool WaitFor(unsigned ms) {
    std::unique_lock<std::mutex> lock(Lock);
    bool called = Woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Pending; });
    Pending = false;
    return called;
  }

 private:
  std::mutex Lock;
  std::condition_variable Woken;
  bool Pending = false;
};

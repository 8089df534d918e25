#include "download/RetryClock.h"

#include "sys/Files.h"

namespace {

const unsigned kStopPollMs = 10;

class RealClock : public RetryClock {
 public:
  void Wait(unsigned ms, const std::function<bool()>& stopped) override {
    sys::SleepUnless(ms, kStopPollMs, stopped);
  }
};

}  // namespace

uint32_t RetryClock::EndOfWait(unsigned ms) { return sys::TickCount() + ms; }

RetryClock& RealRetryClock() {
  static RealClock clock;
  return clock;
}

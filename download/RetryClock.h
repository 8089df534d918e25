// How the job waits out the back-off between tries: for real, or on a test's own clock, so
// that the tests of the waits' lengths need not sit through them.
#pragma once
#include <cstdint>
#include <functional>

class RetryClock {
 public:
  virtual ~RetryClock() = default;
  // Waits ms, or less once stopped() holds (asked every few ms).
  virtual void Wait(unsigned ms, const std::function<bool()>& stopped) = 0;
  // The tick (sys::TickCount) at which a wait of ms begun now ends, for a wait the job does
  // not sit through but looks at on its poll (a segment's own turn while the others go on).
  virtual uint32_t EndOfWait(unsigned ms);
};

// The clock every job uses unless a test gives it another: waits in real time.
RetryClock& RealRetryClock();

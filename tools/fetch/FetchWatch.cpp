#include "tools/fetch/FetchWatch.h"

// The long wait while the bytes still lacking would take more than two long waits and a
// limiter's burst at the rate since the first byte, or while no byte has come for a second;
// the burst's watch within that; the short one otherwise (the end may be near, the rate is
// not known yet, or every byte is there).
unsigned FetchWatch::NextMs(const FetchSnapshot& now, uint32_t ms) {
  if (now.total == 0 || now.received == 0) return ms < 1000 ? kNearMs : kFarMs;
  if (now.received >= now.total) return kNearMs;
  if (!sawByte_) {
    sawByte_ = true;
    firstMs_ = ms;
    firstBytes_ = now.received;
    return kNearMs;
  }
  uint64_t gained = now.received > firstBytes_ ? now.received - firstBytes_ : 0;
  uint64_t lacking = now.total - now.received;
  uint64_t lackingTimesSpent = lacking * (ms - firstMs_);
  if (lackingTimesSpent > gained * (2 * kFarMs + kBurstMs)) return kFarMs;
  return lackingTimesSpent > gained * 2 * kFarMs ? kBurstWatchMs : kNearMs;
}

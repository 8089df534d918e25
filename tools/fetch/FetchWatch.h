// How long the driver sleeps before it looks at the job again. It looks often (2 ms) while
// the end may be near, so the time of a fast download is its own and not the driver's sleep,
// and seldom (100 ms) while the end is far off, so a slow download does not wake it hundreds
// of times a second. The end may also come up to a second before the rate says so: a
// server's rate limiter (nginx's limit_rate) hands out its credit in whole seconds, so the
// last second's bytes of every connection can come at once. That second is watched every
// 10 ms: closely enough for the end, without waking 500 times.
#pragma once
#include <cstdint>

#include "tools/fetch/FetchProgress.h"

class FetchWatch {
 public:
  static constexpr unsigned kNearMs = 2;
  static constexpr unsigned kFarMs = 100;
  static constexpr unsigned kBurstMs = 1000;
  static constexpr unsigned kBurstWatchMs = 10;

  // The wait after a look at ms since the start that saw now.
  unsigned NextMs(const FetchSnapshot& now, uint32_t ms);

 private:
  // The first look that saw a byte: the rate counts from there, not from the start, so the
  // time spent connecting and in a TLS handshake does not make a fast download look slow.
  bool sawByte_ = false;
  uint32_t firstMs_ = 0;
  uint32_t firstBytes_ = 0;
};

/*
 * Doubles a stored base on each call and draws the wait around it, so the random spread never
 * accumulates; a server's delay can only lengthen that wait.
 */
#include "download/RetryBackoff.h"

RetryBackoff::RetryBackoff(uint32_t seed) : Random(seed) {}

unsigned RetryBackoff::NextWaitMs() {
  std::uniform_real_distribution<double> spread(-1.0, 1.0);
  unsigned wait = Spread(BaseMs, spread(Random));
  // The base, not the spread wait, so ReachedLongest does not hang on chance.
  LastBaseMs = BaseMs;
  // Tested before doubling: 32000 goes to 60000, not 64000.
  BaseMs = BaseMs >= kLongestMs / 2 ? kLongestMs : BaseMs * 2;
  return wait;
}

void RetryBackoff::Reset() {
  BaseMs = kFirstMs;
  LastBaseMs = 0;
}

unsigned RetryBackoff::Spread(unsigned baseMs, double spread) {
  double wait = baseMs * (1.0 + 0.2 * spread) + 0.5;  // rounded: 0.8 is not exact in binary
  return wait > kLongestMs ? kLongestMs : static_cast<unsigned>(wait);
}

unsigned RetryBackoff::NextWaitMs(unsigned serverMs) {
  unsigned own = NextWaitMs();
  if (serverMs == 0) return own;
  std::uniform_real_distribution<double> share(0.0, 1.0);
  return HonourDelay(own, serverMs, share(Random));
}

unsigned RetryBackoff::HonourDelay(unsigned ownMs, unsigned serverMs, double share) {
  const double longest = kLongestServerDelayMs;
  // 10000 gives 10000 to 14000; 500000 gives 480000 to 600000.
  double latest = serverMs * 1.4 < longest ? serverMs * 1.4 : longest;
  double earliest = serverMs < longest * 0.8 ? double(serverMs) : longest * 0.8;
  unsigned wait = static_cast<unsigned>(earliest + (latest - earliest) * share + 0.5);
  return wait > ownMs ? wait : ownMs;
}

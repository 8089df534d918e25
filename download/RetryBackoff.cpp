#include "download/RetryBackoff.h"

RetryBackoff::RetryBackoff(uint32_t seed) : Random(seed) {}

unsigned RetryBackoff::NextWaitMs() {
  std::uniform_real_distribution<double> spread(-1.0, 1.0);
  unsigned wait = Spread(BaseMs, spread(Random));
  LastBaseMs = BaseMs;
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

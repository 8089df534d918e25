// How long to wait before the next try after failures that brought no new byte: 1000 ms
// first, then twice as long each time up to 60 s, each wait spread at random by up to 20%
// either way, so that many installers that failed together do not all come back together.
// Once bytes flow again the waits start over from the first.
#pragma once
#include <cstdint>
#include <random>

class RetryBackoff {
 public:
  static const unsigned kFirstMs = 1000;
  static const unsigned kLongestMs = 60000;

  explicit RetryBackoff(uint32_t seed);
  // The wait before the next try; the one after it is twice as long.
  unsigned NextWaitMs();
  // The same, when the server has asked for a delay (serverMs, 0 for none): the server's
  // delay, at least the back-off's own wait and at most kLongestServerDelayMs, spread (below).
  unsigned NextWaitMs(unsigned serverMs);
  void Reset();
  // The wait NextWaitMs gave last was one of the longest: the waits cannot grow any more.
  bool ReachedLongest() const { return LastBaseMs == kLongestMs; }

  // A wait of about baseMs, moved by spread (from -1 to 1) times 20%, never above kLongestMs.
  static unsigned Spread(unsigned baseMs, double spread);

  // However long a server asks to wait, the installer tries again within this time.
  static const unsigned kLongestServerDelayMs = 600000;
  // The wait for a server's delay serverMs: spread over 40% of it like the back-off's own
  // waits, but from the delay up (share 0) to 1.4 times it (share 1), so that no installer
  // comes back before the server asked it to. Near the longest wait the range ends there and
  // begins 20% below it. Never shorter than ownMs, the back-off's wait.
  static unsigned HonourDelay(unsigned ownMs, unsigned serverMs, double share);

 private:
  unsigned BaseMs = kFirstMs;
  unsigned LastBaseMs = 0;  // the base of the last wait given; 0 before the first
  std::mt19937 Random;
};

// The back-off between retries: the doubling, its ceiling, the random spread and the reset.
#include <gtest/gtest.h>

#include "download/RetryBackoff.h"

namespace {

TEST(RetryBackoff, DoublesFromOneSecondUpToAMinuteWithinTwentyPercent) {
  // Doubling 32000 would give 64000, so the seventh base is cut to 60000; the repeats check that
  // it stays there.
  const unsigned bases[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    RetryBackoff backoff(seed);
    for (unsigned base : bases) {
      unsigned wait = backoff.NextWaitMs();
      // Read after NextWaitMs, so it must turn true with the seventh wait, not the sixth.
      EXPECT_EQ(base == 60000, backoff.ReachedLongest()) << "seed " << seed << ", base " << base;
      EXPECT_GE(wait, base * 8 / 10) << "seed " << seed << ", base " << base;
      // The ceiling applies after the spread: 32000 may reach 38400, but 60000 may not reach
      // 72000.
      EXPECT_LE(wait, base * 12 / 10 < 60000 ? base * 12 / 10 : 60000u)
          << "seed " << seed << ", base " << base;
    }
  }
}

TEST(RetryBackoff, SpreadReachesBothSidesAndNeverPassesTheCeiling) {
  EXPECT_EQ(800u, RetryBackoff::Spread(1000, -1.0));
  EXPECT_EQ(1200u, RetryBackoff::Spread(1000, 1.0));
  EXPECT_EQ(60000u, RetryBackoff::Spread(60000, 1.0));
  EXPECT_EQ(48000u, RetryBackoff::Spread(60000, -1.0));
  // Installers that failed together spread out: the first waits of many differ.
  unsigned low = 2000, high = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    // A new object per seed, so only first waits, 800 to 1200, are compared.
    unsigned wait = RetryBackoff(seed).NextWaitMs();
    low = wait < low ? wait : low;
    high = wait > high ? wait : high;
  }
  EXPECT_LT(low, 880u);
  EXPECT_GT(high, 1120u);
}

TEST(RetryBackoff, ResetStartsFromOneSecondAgain) {
  RetryBackoff backoff(7);
  // Eight waits go past the seventh, where the ceiling is reached, so Reset has a state to clear.
  for (int i = 0; i < 8; ++i) backoff.NextWaitMs();
  backoff.Reset();
  EXPECT_FALSE(backoff.ReachedLongest());
  unsigned wait = backoff.NextWaitMs();
  EXPECT_GE(wait, 800u);
  EXPECT_LE(wait, 1200u);
  // The second wait shows that doubling resumes: 2000 give or take 400.
  wait = backoff.NextWaitMs();
  EXPECT_GE(wait, 1600u);
  EXPECT_LE(wait, 2400u);
}

}  // namespace

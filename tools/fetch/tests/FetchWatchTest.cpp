// The driver's wait between looks: short while the end may be near, long while it is far off.
#include <gtest/gtest.h>

#include "tools/fetch/FetchWatch.h"

namespace {

FetchSnapshot Seen(uint32_t received, uint32_t total) {
  FetchSnapshot now;
  now.received = received;
  now.total = total;
  return now;
}

const uint32_t kFile = 14 * 1024 * 1024;

// A fast download whose first bytes come after a long handshake: counted from the start, the
// rate would say the end is seconds away and the driver would sleep past it.
TEST(FetchWatch, FastDownloadAfterASlowStartIsWatchedClosely) {
  FetchWatch watch;
  EXPECT_EQ(FetchWatch::kNearMs, watch.NextMs(Seen(0, 0), 10));
  EXPECT_EQ(FetchWatch::kNearMs, watch.NextMs(Seen(16 * 1024, kFile), 40));
  EXPECT_EQ(FetchWatch::kNearMs, watch.NextMs(Seen(1024 * 1024, kFile), 42));
  EXPECT_EQ(FetchWatch::kNearMs, watch.NextMs(Seen(kFile, kFile), 80));
}

TEST(FetchWatch, SlowOrStalledDownloadIsWatchedSeldom) {
  FetchWatch slow;  // 8 KiB a second
  slow.NextMs(Seen(4 * 1024, kFile), 500);
  EXPECT_EQ(FetchWatch::kFarMs, slow.NextMs(Seen(12 * 1024, kFile), 1500));
  FetchWatch stalled;  // no byte since the first look
  stalled.NextMs(Seen(64 * 1024, kFile), 100);
  EXPECT_EQ(FetchWatch::kFarMs, stalled.NextMs(Seen(64 * 1024, kFile), 200));
  FetchWatch silent;  // no byte at all for a second
  EXPECT_EQ(FetchWatch::kFarMs, silent.NextMs(Seen(0, kFile), 1000));
}

// Near the end of a slow download the wait shortens again, so its end is timed too.
TEST(FetchWatch, SlowDownloadNearItsEndIsWatchedClosely) {
  FetchWatch watch;
  watch.NextMs(Seen(1000, 20000), 0);
  EXPECT_EQ(FetchWatch::kFarMs, watch.NextMs(Seen(2000, 20000), 1000));
  EXPECT_EQ(FetchWatch::kNearMs, watch.NextMs(Seen(19900, 20000), 19000));
}

// Four connections under a limiter of 512 KiB a second each: a second before the end, their
// last second's bytes may all come at once, so the end is watched more closely from there.
TEST(FetchWatch, LastSecondUnderARateLimiterIsWatchedClosely) {
  FetchWatch watch;
  watch.NextMs(Seen(2 * 1024 * 1024, kFile), 10);
  EXPECT_EQ(FetchWatch::kFarMs, watch.NextMs(Seen(8 * 1024 * 1024, kFile), 3010));
  EXPECT_EQ(FetchWatch::kBurstWatchMs, watch.NextMs(Seen(kFile - 1800 * 1024, kFile), 5210));
  EXPECT_EQ(FetchWatch::kNearMs, watch.NextMs(Seen(kFile - 200 * 1024, kFile), 5900));
}

}  // namespace

// The slow-line rule's decisions, on the figures the job gathers: the line's rate and what the
// running segments lack.
#include <gtest/gtest.h>

#include <vector>

#include "download/SlowLine.h"

namespace {

struct TooSlowCase {
  const char* name;
  int64_t rate;
  int connections;
  std::vector<int64_t> lacking;
  bool tooSlow;
};

}  // namespace

// Too slow: under 2 KiB/s for each connection while the running segments still lack at least
// a window's worth of that (5 s at 2 KiB/s a connection).
TEST(SlowLine, TooSlowForItsConnections) {
  const TooSlowCase cases[] = {
      {"not measured yet", -1, 2, {200000, 200000}, false},
      {"nothing came in a whole window", 0, 1, {200000}, true},
      {"just under two connections' need", 4095, 2, {100000, 100000}, true},
      {"exactly two connections' need", 4096, 2, {100000, 100000}, false},
      {"fast enough for one", 3000, 1, {100000}, false},
      {"the running ones lack just a window's worth", 1000, 2, {10000, 10480}, true},
      {"the running ones lack less than a window's worth", 1000, 2, {10000, 10479}, false},
      {"nothing running", 1000, 1, {}, false},
  };
  for (const TooSlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tooSlow, LineTooSlowFor(c.rate, c.connections, c.lacking));
  }
}

// A running segment is nearly done once the line brings what it lacks within 20 s.
TEST(SlowLine, NearlyDoneWithinTwentySecondsOfTheLine) {
  EXPECT_EQ(0, NearlyDone(-1, {100}));
  EXPECT_EQ(0, NearlyDone(0, {100}));
  EXPECT_EQ(1, NearlyDone(2048, {40960, 40961}));
  EXPECT_EQ(2, NearlyDone(2048, {0, 40000, 200000}));
  EXPECT_EQ(0, NearlyDone(2048, {}));
}

// A line holding segments back takes one more once it brings twice what that many need.
TEST(SlowLine, OneMoreOnceTheLineBringsTwiceItsNeed) {
  EXPECT_FALSE(LineTakesOneMore(-1, 1));
  EXPECT_FALSE(LineTakesOneMore(8191, 1));
  EXPECT_TRUE(LineTakesOneMore(8192, 1));
  EXPECT_FALSE(LineTakesOneMore(12287, 2));
  EXPECT_TRUE(LineTakesOneMore(12288, 2));
}

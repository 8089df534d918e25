// The job's count of one item's tries: where faults in a row end, what counts as progress, and
// that a new item starts clear.
#include <gtest/gtest.h>

#include "download/ItemAttempts.h"

namespace {

// True when the wait lies within the spread of baseMs.
bool Near(unsigned waitMs, unsigned baseMs) {
  return waitMs >= baseMs * 8 / 10 && waitMs <= baseMs * 12 / 10;
}

TEST(ItemAttempts, FaultsInARowEndAtTheirLimitAndANewItemStartsClear) {
  ItemAttempts attempts(5);
  attempts.Begin(4, "a.exe");
  EXPECT_FALSE(attempts.CountCheckFailure());
  EXPECT_FALSE(attempts.CountCheckFailure());
  EXPECT_TRUE(attempts.CountCheckFailure());  // the third in a row

  for (int i = 0; i < 3; ++i) EXPECT_FALSE(attempts.CountDiskFault()) << i;
  attempts.ClearDiskFaults();  // a write that worked breaks the run
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(attempts.CountDiskFault()) << i;
  EXPECT_TRUE(attempts.CountDiskFault());  // the fourth in a row

  EXPECT_TRUE(attempts.UseOneConnection());
  EXPECT_FALSE(attempts.UseOneConnection());
  EXPECT_EQ(1, attempts.Segments());
  EXPECT_TRUE(attempts.OnOneConnectionForRanges());

  attempts.Begin(4, "");
  EXPECT_FALSE(attempts.CountCheckFailure());
  EXPECT_FALSE(attempts.CountDiskFault());
  EXPECT_EQ(4, attempts.Segments());
  EXPECT_FALSE(attempts.OnOneConnectionForRanges());
  // Known only once the item has begun; kept from then on, however often the merge renames.
  attempts.KeepMergeBasePath("b.exe");
  attempts.KeepMergeBasePath("b.exe_tmp");
  EXPECT_EQ("b.exe", attempts.MergeBasePath());

  // A job of one segment has nothing to fall back from.
  attempts.Begin(1, "c.exe");
  EXPECT_FALSE(attempts.UseOneConnection());
  EXPECT_FALSE(attempts.OnOneConnectionForRanges());
}

TEST(ItemAttempts, OnlyMoreBytesThanEverStartTheWaitsOver) {
  ItemAttempts attempts(9);
  attempts.Begin(4, "a.exe");
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 1000));
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 2000));
  EXPECT_TRUE(attempts.NoteReceived(5000));
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 1000));
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 2000));
  // The same bytes again, or fewer after a restart threw parts away, are no progress.
  EXPECT_FALSE(attempts.NoteReceived(5000));
  EXPECT_FALSE(attempts.NoteReceived(100));
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 4000));
  // A new item starts from the first wait and from no bytes.
  attempts.Begin(4, "b.exe");
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 1000));
  EXPECT_TRUE(attempts.NoteReceived(100));
}

}  // namespace

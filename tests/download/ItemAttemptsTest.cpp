// The job's count of one item's tries: where faults in a row end, what counts as progress, and
// that a new item starts clear.
#include <gtest/gtest.h>

#include "download/FaultRules.h"
#include "download/ItemAttempts.h"
#include "download/LineRate.h"

namespace {

// True when the wait lies within the spread of baseMs.
bool Near(unsigned waitMs, unsigned baseMs) {
  return waitMs >= baseMs * 8 / 10 && waitMs <= baseMs * 12 / 10;
}

TEST(ItemAttempts, FaultsInARowEndAtTheirLimitAndANewItemStartsClear) {
  ItemAttempts attempts(5);
  attempts.Begin(4, "a.exe");
  EXPECT_FALSE(attempts.Count(Fault::CheckFailed));
  EXPECT_FALSE(attempts.Count(Fault::CheckFailed));
  EXPECT_TRUE(attempts.Count(Fault::CheckFailed));  // the third in a row

  for (int i = 0; i < 3; ++i) EXPECT_FALSE(attempts.Count(Fault::Disk)) << i;
  attempts.EndRun(Fault::Disk);  // a write that worked breaks the run
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(attempts.Count(Fault::Disk)) << i;
  EXPECT_TRUE(attempts.Count(Fault::Disk));  // the fourth in a row
  // Each fault keeps its own run; one that is room alone ends the job at once.
  EXPECT_FALSE(attempts.Count(Fault::Untrusted));
  EXPECT_TRUE(attempts.Count(Fault::NoRoom));
  // Faults of availability are never too many.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(attempts.Count(Fault::NoConnection)) << i;

  EXPECT_TRUE(attempts.UseOneConnection());
  EXPECT_FALSE(attempts.UseOneConnection());
  EXPECT_EQ(1, attempts.Segments());
  EXPECT_TRUE(attempts.OnOneConnectionForRanges());

  attempts.Begin(4, "");
  EXPECT_FALSE(attempts.Count(Fault::CheckFailed));
  EXPECT_FALSE(attempts.Count(Fault::Disk));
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

// Bytes beyond the mark end the runs of a refused server and of looping redirects (the fault
// has gone), not those of the disk or of the check.
TEST(ItemAttempts, NewBytesEndTheRunsOfTheFaultsTheyDisprove) {
  ItemAttempts attempts(7);
  attempts.Begin(4, "a.exe");
  const Fault faults[] = {Fault::Untrusted, Fault::RedirectLoop, Fault::Disk, Fault::CheckFailed};
  for (Fault fault : faults) {
    for (int i = 1; i < RuleFor(fault).Limit; ++i) EXPECT_FALSE(attempts.Count(fault));
  }
  EXPECT_TRUE(attempts.NoteReceived(1000));
  for (Fault fault : faults)
    EXPECT_EQ(!RuleFor(fault).EndedByNewBytes, attempts.Count(fault)) << int(fault);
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

// After a restart threw the parts away, the refetched bytes lie below the old mark: they keep
// the waits growing, yet they flow, which is what the window's fault text follows.
TEST(ItemAttempts, BytesBelowTheMarkFlowWithoutStartingTheWaitsOver) {
  ItemAttempts attempts(3);
  attempts.Begin(4, "a.exe");
  EXPECT_TRUE(attempts.NoteFlow(8000));
  EXPECT_TRUE(attempts.NoteReceived(8000));
  EXPECT_FALSE(attempts.NoteFlow(8000));  // nothing new since the last look
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 1000));
  EXPECT_FALSE(attempts.NoteFlow(0));  // the item started over
  EXPECT_FALSE(attempts.NoteReceived(0));
  EXPECT_TRUE(attempts.NoteFlow(3000));
  EXPECT_FALSE(attempts.NoteReceived(3000));
  EXPECT_TRUE(Near(attempts.NextWaitMs(), 2000));
  attempts.Begin(4, "b.exe");
  EXPECT_TRUE(attempts.NoteFlow(1));
}

// A segment that broke while the others go on waits by a back-off of its own: its own bytes
// start it over, another segment's do not, nor do the item's.
TEST(ItemAttempts, EachSegmentWaitsItsOwnTurn) {
  ItemAttempts attempts(5);
  attempts.Begin(4, "a.exe");
  EXPECT_TRUE(Near(attempts.SegmentWaitMs(2, 0), 1000));
  EXPECT_TRUE(Near(attempts.SegmentWaitMs(2, 0), 2000));
  EXPECT_TRUE(Near(attempts.SegmentWaitMs(1, 0), 1000));
  attempts.NoteSegmentReceived(1, 9000);
  EXPECT_TRUE(attempts.NoteReceived(9000));
  EXPECT_TRUE(Near(attempts.SegmentWaitMs(2, 0), 4000));
  attempts.NoteSegmentReceived(2, 100);
  EXPECT_TRUE(Near(attempts.SegmentWaitMs(2, 0), 1000));

  attempts.WaitTurn(2, 1000);
  EXPECT_TRUE(attempts.IsWaitingTurn(2));
  EXPECT_FALSE(attempts.IsWaitingTurn(1));
  EXPECT_FALSE(attempts.TurnHasCome(2, 999));
  EXPECT_TRUE(attempts.TurnHasCome(2, 1000));
  attempts.WaitTurn(3, 0xFFFFFFF0u);  // the tick count wraps round
  EXPECT_TRUE(attempts.TurnHasCome(3, 5));
  attempts.EndEveryTurn();
  EXPECT_FALSE(attempts.IsWaitingTurn(2) || attempts.IsWaitingTurn(3));
  // A new item's segments start clear.
  attempts.Begin(4, "b.exe");
  EXPECT_TRUE(Near(attempts.SegmentWaitMs(2, 0), 1000));
  EXPECT_EQ(4, attempts.SegmentsAtOnce());
}

// A 200 to a range means ranges are ignored once the same range got it twice in a row.
TEST(ItemAttempts, TheSameRangeIgnoredTwiceInARow) {
  ItemAttempts attempts(5);
  attempts.Begin(4, "a.exe");
  EXPECT_FALSE(attempts.IgnoredAgain(1, 5000));
  EXPECT_FALSE(attempts.IgnoredAgain(1, 7000));  // the range went on in between
  EXPECT_FALSE(attempts.IgnoredAgain(2, 7000));  // another segment's range
  EXPECT_TRUE(attempts.IgnoredAgain(1, 7000));
}

TEST(LineRate, BytesPerSecondOverWholeWindows) {
  LineRate rate;
  rate.Begin(1000, 0);
  rate.Note(3000, 4000);
  EXPECT_EQ(-1, rate.BytesPerSecond());  // no window whole yet
  rate.Note(6000, 10240);
  EXPECT_EQ(2048, rate.BytesPerSecond());
  rate.Note(11000, 20480);
  EXPECT_EQ(2048, rate.BytesPerSecond());
  rate.Note(12000, 100);  // started over: measured afresh
  EXPECT_EQ(-1, rate.BytesPerSecond());
}

}  // namespace

// The job thread's bookkeeping for the item it is downloading: its faults in a row, the wait
// before its next try, how many connections it may use, and the path its merge names the file
// after. Begun afresh for every item; only the job thread touches it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "download/base/Fault.h"
#include "download/RetryBackoff.h"

class ItemAttempts {
 public:
  explicit ItemAttempts(uint32_t seed) : Backoff(seed), Seed(seed) {}

  // A new item, to be fetched in segmentCount segments and merged at localPath (empty: the
  // path is known only once the item has begun, see KeepMergeBasePath).
  void Begin(int segmentCount, const std::string& localPath);

  // The bytes the item holds now. True when that is more than it has ever held: bytes flow,
  // so the waits start over, and so do the runs of the faults that bytes end (FaultRules.h).
  bool NoteReceived(uint32_t received);
  // The bytes the item holds now. True when they rose since the last look: bytes flow, so the
  // fault the job was meeting has gone. Unlike NoteReceived this holds also while a file that
  // started over is fetched again below its old mark, whose waits must not start over (a
  // connection cut at the same byte every time would otherwise be asked again every second).
  bool NoteFlow(uint32_t received);
  // The wait before the next try; each one twice as long as the one before (RetryBackoff).
  // serverDelayMs: the delay the server asked for with its refusal (0: none), which the wait
  // honours up to RetryBackoff::kLongestServerDelayMs.
  unsigned NextWaitMs(unsigned serverDelayMs = 0) { return Backoff.NextWaitMs(serverDelayMs); }
  // The wait given last was the longest the back-off gives.
  bool WaitsAtLongest() const { return Backoff.ReachedLongest(); }

  // One more of this fault in a row. True when it was one too many (its limit in
  // FaultRules.h): the job ends failed. Faults without a limit are never too many.
  bool Count(Fault fault);
  // A try that went well ends the run of this fault: a write or merge that worked for
  // Fault::Disk, a handshake that worked for Fault::Untrusted and Fault::UntrustedDates.
  void EndRun(Fault fault) { InARow[Index(fault)] = 0; }

  // A segment that broke while others go on waits its own turn: its own back-off, which
  // starts over once its own bytes pass the most it has held.
  void NoteSegmentReceived(int segment, uint32_t received);
  unsigned SegmentWaitMs(int segment, unsigned serverDelayMs);
  // The segment waits until the tick due (RetryClock::EndOfWait).
  void WaitTurn(int segment, uint32_t due);
  bool IsWaitingTurn(int segment) const;
  bool TurnHasCome(int segment, uint32_t now) const;
  void EndTurn(int segment);
  void EndEveryTurn();
  // The segment's range, asked from start, was answered with the whole file (200). True when
  // its last such reply was to the same start too: twice in a row.
  bool IgnoredAgain(int segment, uint32_t start);

  // How many segments may run at once: all of them, unless a line too slow for that has
  // held some back (they wait their turn until another is done).
  int SegmentsAtOnce() const { return AtOnce; }
  void SetSegmentsAtOnce(int count);

  // The segments of the item's next start.
  int Segments() const { return SegmentsInUse; }
  // The server ignores ranges: the item goes on through one connection for the whole file.
  // False when it had one already.
  bool UseOneConnection();
  // True once UseOneConnection has cut the segments: a resume would ask for a range again,
  // which this server does not answer.
  bool OnOneConnectionForRanges() const { return FellBack; }

  // The path the merge tries first, and with "_tmp" after it; kept from the item's first
  // path, so no name grows however often the merge is tried.
  const std::string& MergeBasePath() const { return MergeBase; }
  // Takes the item's path once it is known, unless one was given at Begin.
  void KeepMergeBasePath(const std::string& path);

 private:
  RetryBackoff Backoff;
  uint32_t MostReceived = 0;  // the most bytes the item has held: more means progress
  uint32_t LastSeen = 0;      // the bytes it held at the last look
  static int Index(Fault fault) { return static_cast<int>(fault); }

  int InARow[kFaultCount] = {};  // each fault's count in a row
  // What the job keeps of each segment of the item.
  struct SegmentTurn {
    explicit SegmentTurn(uint32_t seed) : Backoff(seed) {}
    RetryBackoff Backoff;
    uint32_t MostReceived = 0;
    bool Waiting = false;
    uint32_t Due = 0;
    bool Ignored = false;       // its last reply was a 200 to its range...
    uint32_t IgnoredStart = 0;  // ...asked from here
  };
  SegmentTurn* Turn(int segment);
  uint32_t Seed;
  std::vector<SegmentTurn> Turns;
  int SegmentsInUse = 1;
  int AtOnce = 1;
  bool FellBack = false;
  std::string MergeBase;
};

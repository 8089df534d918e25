// The job thread's bookkeeping for the item it is downloading: its faults in a row, the wait
// before its next try, how many connections it may use, and the path its merge names the file
// after. Begun afresh for every item; only the job thread touches it.
#pragma once
#include <cstdint>
#include <string>

#include "download/base/Fault.h"
#include "download/RetryBackoff.h"

class ItemAttempts {
 public:
  explicit ItemAttempts(uint32_t seed) : Backoff(seed) {}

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
  int SegmentsInUse = 1;
  bool FellBack = false;
  std::string MergeBase;
};

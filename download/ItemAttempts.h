// The job thread's bookkeeping for the item it is downloading: its faults in a row, the wait
// before its next try, how many connections it may use, and the path its merge names the file
// after. Begun afresh for every item; only the job thread touches it.
#pragma once
#include <cstdint>
#include <string>

#include "download/RetryBackoff.h"

class ItemAttempts {
 public:
  // A file that fails its check this often in a row is not the one this installer was made
  // for: fetching it again would only load the server.
  static const int kMaxCheckFailures = 3;
  // Writes or merges refused this often in a row (with the back-off between) end the job.
  static const int kMaxDiskFaults = 4;
  // TLS handshakes that refused the server this often in a row end the job: a certificate
  // that is not trusted stays so, and plain HTTP is never the way around it.
  static const int kMaxTlsRefusals = 3;

  explicit ItemAttempts(uint32_t seed) : Backoff(seed) {}

  // A new item, to be fetched in segmentCount segments and merged at localPath (empty: the
  // path is known only once the item has begun, see KeepMergeBasePath).
  void Begin(int segmentCount, const std::string& localPath);

  // The bytes the item holds now. True when that is more than it has ever held: bytes flow,
  // so the waits start over.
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

  // Each gives true when this fault was one too many: the job ends failed.
  bool CountDiskFault() { return ++DiskFaults >= kMaxDiskFaults; }
  bool CountCheckFailure() { return ++CheckFailures >= kMaxCheckFailures; }
  bool CountTlsRefusal() { return ++TlsRefusals >= kMaxTlsRefusals; }
  // A write or merge that worked ends the run of disk faults.
  void ClearDiskFaults() { DiskFaults = 0; }
  // A handshake that worked ends the run of TLS refusals.
  void ClearTlsRefusals() { TlsRefusals = 0; }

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
  int CheckFailures = 0;      // in a row
  int DiskFaults = 0;         // in a row
  int TlsRefusals = 0;        // in a row
  int SegmentsInUse = 1;
  bool FellBack = false;
  std::string MergeBase;
};

/*
 * Keeps two byte marks for the item: the highest it has ever held, which alone restarts the waits,
 * and the last one seen, which falls again when a file starts over.
 */
#include "download/ItemAttempts.h"

void ItemAttempts::Begin(int segmentCount, const std::string& localPath) {
  Backoff.Reset();
  MostReceived = 0;
  LastSeen = 0;
  CheckFailures = 0;
  DiskFaults = 0;
  TlsRefusals = 0;
  SegmentsInUse = segmentCount;
  FellBack = false;
  MergeBase = localPath;
}

bool ItemAttempts::NoteReceived(uint32_t received) {
  if (received <= MostReceived) return false;
  MostReceived = received;
  Backoff.Reset();
  return true;
}

bool ItemAttempts::NoteFlow(uint32_t received) {
  // After looks at 500 and 300, a look at 400 gives true here, while NoteReceived still measures
  // against 500.
  bool rose = received > LastSeen;
  LastSeen = received;
  return rose;
}

bool ItemAttempts::UseOneConnection() {
  if (SegmentsInUse <= 1) return false;
  SegmentsInUse = 1;
  FellBack = true;
  return true;
}

void ItemAttempts::KeepMergeBasePath(const std::string& path) {
  if (MergeBase.empty()) MergeBase = path;
}

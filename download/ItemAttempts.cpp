#include "download/ItemAttempts.h"

#include "download/FaultRules.h"

void ItemAttempts::Begin(int segmentCount, const std::string& localPath) {
  Backoff.Reset();
  MostReceived = 0;
  LastSeen = 0;
  for (int& count : InARow) count = 0;
  SegmentsInUse = segmentCount;
  FellBack = false;
  MergeBase = localPath;
}

bool ItemAttempts::NoteReceived(uint32_t received) {
  if (received <= MostReceived) return false;
  MostReceived = received;
  for (int i = 0; i < kFaultCount; ++i) {
    if (RuleFor(static_cast<Fault>(i)).EndedByNewBytes) InARow[i] = 0;
  }
  Backoff.Reset();
  return true;
}

bool ItemAttempts::Count(Fault fault) {
  int limit = RuleFor(fault).Limit;
  return limit > 0 && ++InARow[Index(fault)] >= limit;
}

bool ItemAttempts::NoteFlow(uint32_t received) {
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

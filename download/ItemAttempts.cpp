#include "download/ItemAttempts.h"

#include "download/FaultRules.h"

void ItemAttempts::Begin(int segmentCount, const std::string& localPath) {
  Backoff.Reset();
  MostReceived = 0;
  LastSeen = 0;
  for (int& count : InARow) count = 0;
  SegmentsInUse = segmentCount;
  AtOnce = segmentCount;
  FellBack = false;
  MergeBase = localPath;
  Turns.clear();
  for (int i = 0; i < segmentCount; ++i) Turns.emplace_back(Seed + uint32_t(i) + 1);
}

ItemAttempts::SegmentTurn* ItemAttempts::Turn(int segment) {
  return segment >= 0 && size_t(segment) < Turns.size() ? &Turns[size_t(segment)] : nullptr;
}

void ItemAttempts::NoteSegmentReceived(int segment, uint32_t received) {
  SegmentTurn* turn = Turn(segment);
  if (!turn || received <= turn->MostReceived) return;
  turn->MostReceived = received;
  turn->Backoff.Reset();
}

unsigned ItemAttempts::SegmentWaitMs(int segment, unsigned serverDelayMs) {
  SegmentTurn* turn = Turn(segment);
  return turn ? turn->Backoff.NextWaitMs(serverDelayMs) : Backoff.NextWaitMs(serverDelayMs);
}

void ItemAttempts::WaitTurn(int segment, uint32_t due) {
  SegmentTurn* turn = Turn(segment);
  if (!turn) return;
  turn->Waiting = true;
  turn->Due = due;
}

bool ItemAttempts::IsWaitingTurn(int segment) const {
  return segment >= 0 && size_t(segment) < Turns.size() && Turns[size_t(segment)].Waiting;
}

bool ItemAttempts::TurnHasCome(int segment, uint32_t now) const {
  return IsWaitingTurn(segment) && int32_t(now - Turns[size_t(segment)].Due) >= 0;
}

void ItemAttempts::EndTurn(int segment) {
  SegmentTurn* turn = Turn(segment);
  if (turn) turn->Waiting = false;
}

void ItemAttempts::EndEveryTurn() {
  for (SegmentTurn& turn : Turns) turn.Waiting = false;
}

bool ItemAttempts::IgnoredAgain(int segment, uint32_t start) {
  SegmentTurn* turn = Turn(segment);
  if (!turn) return true;
  bool again = turn->Ignored && turn->IgnoredStart == start;
  turn->Ignored = true;
  turn->IgnoredStart = start;
  return again;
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
  // After looks at 500 and 300, a look at 400 gives true here, while NoteReceived still measures
  // against 500.
  bool rose = received > LastSeen;
  LastSeen = received;
  return rose;
}

void ItemAttempts::SetSegmentsAtOnce(int count) {
  AtOnce = count < 1 ? 1 : count > SegmentsInUse ? SegmentsInUse : count;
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

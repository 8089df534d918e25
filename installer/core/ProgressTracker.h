// The install monitor's bookkeeping, free of any window: from the job's byte counts it works out
// what the bar and the status line show in one polling cycle, recognises a stalled download and one
// that started over, tells what fault the job is waiting out, and counts the steps that fill the
// last tenth of the bar while the downloaded programs run. The monitor thread
// (installer/InstallMonitor.cpp) carries the decisions out on the window.
#pragma once
#include <cstdint>
#include <string>

#include "download/JobOutcome.h"

namespace installer {

// What the job's current item is doing, as far as the monitor cares.
enum class ItemPhase { None, Downloading, Running, Other };

// The start button's fate in a cycle.
enum class StartButton { Unchanged, Enable, Disable };

// Waiting: the job reports a fault it is waiting out (JobCondition), and the text names it.
enum class CycleKind { Ordinary, Restarted, Stalled, Waiting };

struct CycleDecision {
  CycleKind kind = CycleKind::Ordinary;
  uint32_t shownBytes = 0;   // the byte count the percent is shown for
  uint32_t totalBytes = 0;   // the job's total size
  int percent = 0;
  bool setPercent = false;   // hand percent to the strip (ordinary cycles up to 100)
  StartButton startButton = StartButton::Unchanged;
  unsigned runningSleepMs = 0;  // extra wait while a downloaded program runs, before the texts
  std::string status;        // text for the status line
  unsigned pauseMs = 200;    // sleep at the end of the cycle
};

const unsigned kCycleMs = 200;
const unsigned kStalledCycleMs = 500;
const unsigned kRunningExtraMs = 800;
const uint32_t kStallLimitMs = 5000;

// (installSteps + 90) percent of received, truncated. Computed in 64 bits: a 32-bit product
// wraps for totals above about 43 MB and the bar would jump back.
uint64_t ShownBytes(int32_t installSteps, uint32_t received);
// shown / total as a truncated percent; 0 while the total is still 0 (nothing known yet).
int PercentOf(uint64_t shown, uint32_t total);
// The ordinary cycle's status text for a percent.
std::string PercentStatus(int percent);

class ProgressTracker {
 public:
  // startTick: the tick count when the monitor starts (counts as the last progress).
  explicit ProgressTracker(uint32_t startTick) : m_lastProgressTick(startTick) {}

  // One polling cycle: received and total are the job's TotalReceived and TotalSize, phase the
  // state of its current item, now the tick count; condition and serverStatus are the job's
  // Condition and ServerStatus.
  CycleDecision Cycle(uint32_t received, uint32_t total, ItemPhase phase, uint32_t now,
                      JobCondition condition = ConditionNormal, int32_t serverStatus = 0);

  int32_t InstallSteps() const { return m_installSteps; }
  uint32_t LastReceived() const { return m_lastReceived; }
  int Percent() const { return m_percent; }

 private:
  bool Waiting(JobCondition condition, int32_t serverStatus, CycleDecision& d) const;
  void NoteProgress(uint32_t received, uint32_t now);

  int32_t m_installSteps = 0;
  uint32_t m_lastReceived = 0;
  uint32_t m_lastProgressTick;
  int m_percent = 0;
};

}  // namespace installer

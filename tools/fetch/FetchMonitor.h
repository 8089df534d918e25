// What the installer's window would say while the job runs, for --monitor: the install
// monitor's own reading of the job (installer/core's ProgressTracker, fed what the monitor
// reads) at every look of the driver, printed as it changes. A line when the status leaves the
// percent texts or changes among the others, one when the percent shows again, and at the end
// the failure text a failed job would leave. The benchmark counts the network texts.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "installer/core/ProgressTracker.h"

class CDownloadJob;

class FetchMonitor {
 public:
  FetchMonitor(FILE* out, uint32_t startTick) : out_(out), tracker_(startTick) {}

  // One look at the job; tick is the tick count, elapsedMs the time since the start.
  void Observe(const CDownloadJob& job, uint32_t tick, uint32_t elapsedMs);
  // The status line of a job that ended failed.
  void Failed(const CDownloadJob& job, uint32_t elapsedMs);
  // "the window showed the network text N times"
  std::string Summary() const;

 private:
  FILE* out_;
  installer::ProgressTracker tracker_;
  std::string shown_;        // the text other than a percent shown now; empty: a percent
  int networkTexts_ = 0;     // times the network text appeared
};

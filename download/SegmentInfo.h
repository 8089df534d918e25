// One byte range of a file being downloaded, with its part file and its worker thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "download/base/Fault.h"
#include "download/route/ConnectionStop.h"
#include "download/route/RequestTarget.h"

enum SegmentState : int32_t {
  SegmentStopped = 0,   // no worker should run; a running worker leaves its receive loop
  SegmentRunning = 1,   // a worker was started and is connecting or fetching
  SegmentComplete = 2,  // the part file holds the whole range
  SegmentFailed = 3,    // no connection, unusable part file, refused request, or a short part
};

// Made by the downloader for each new file; the worker is handed what else it needs at its
// launch (SegmentWorker.h) and reports back only through the fields below.
struct SegmentInfo {
  RequestTarget Target;   // the same for every segment of a file
  std::string PartPath;
  uint32_t Begin = 0;     // first byte of the range
  uint32_t End = 0;       // just past the last byte of the range
  // Written by the segment's worker alone, read by everyone while it changes.
  std::atomic<uint32_t> Received{0};
  std::thread Worker;
  // Written by the worker and by the stop and resume operations.
  std::atomic<int32_t> State{SegmentStopped};
  // Set by the worker as its very last step, so a waiter can tell that it has ended without
  // joining it (the merge waits a bounded time).
  std::atomic<int32_t> WorkerEnded{1};
  // Raised by the stop operations, so that the worker's connection wakes from any wait.
  // Lowered for each new worker.
  StopFlag StopSignal{0};
  // What made the worker fail the segment (Fault::None while it has not): the first fault the
  // worker met wins, and the status of the reply that brought it. A new worker starts clear
  // (SegmentInfo::BeginRun).
  std::atomic<int32_t> FaultMet{static_cast<int32_t>(Fault::None)};
  std::atomic<int32_t> FaultStatus{0};
  // Raised by the worker once the server answered one of its ranged requests with the range
  // (a 206); never lowered for this file. A 200 to a later range is then a broken reply, not a
  // server that ignores ranges.
  std::atomic<int32_t> RangeAnswered{0};

  // A new worker's run: running, its stop lowered, nothing met yet.
  void BeginRun() {
    State.store(SegmentRunning);
    StopSignal.store(0);
    FaultMet.store(static_cast<int32_t>(Fault::None));
    FaultStatus.store(0);
    WorkerEnded.store(0);
  }
  // Keeps the fault unless one was kept already.
  void Meet(const Outcome& outcome) {
    int32_t none = static_cast<int32_t>(Fault::None);
    if (FaultMet.compare_exchange_strong(none, static_cast<int32_t>(outcome.What)))
      FaultStatus.store(outcome.Status);
  }
  Outcome Met() const {
    Outcome outcome;
    outcome.What = static_cast<Fault>(FaultMet.load());
    outcome.Status = FaultStatus.load();
    return outcome;
  }
};

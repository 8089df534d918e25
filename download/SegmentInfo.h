// One byte range of a file being downloaded, with its part file and its worker thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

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
  // Set by the worker when its part file could not be opened or written (a full disk, a name
  // taken by a folder): the failure is the disk's, not the network's. Lowered for each new
  // worker.
  std::atomic<int32_t> DiskFault{0};
  // Set by the worker when the server answered its range with 416 (the file there is shorter
  // than the length the segments were cut for), or with bytes from elsewhere in the file (a
  // 200, or a 206 for another range). They hold for the file: only new segments start clear.
  std::atomic<int32_t> RangeRefused{0};
  std::atomic<int32_t> RangesIgnored{0};
  // Set by the worker when the TLS handshake refused the server (RequestTarget.h, TlsRefusal),
  // to the refusal's sys::TlsResult. Lowered for each new worker.
  std::atomic<int32_t> TlsRefused{0};
  // Set by the worker when the redirects of its range went round in a loop or past their
  // limit. Lowered for each new worker.
  std::atomic<int32_t> RedirectLoop{0};
  // Set by the worker when the file's proxy could not be reached or asked for a password (a
  // ProxyFault). Lowered for each new worker.
  std::atomic<int32_t> ProxyFault{ProxyFaultNone};
};

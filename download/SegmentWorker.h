// The body of one segment's worker thread: connect, resume from the part file's size, fetch
// the rest of the range, and leave the segment complete or failed.
#pragma once
#include <cstdint>

#include "download/http/HttpClient.h"
#include "download/route/ReceiveLimits.h"

class WakeSignal;
struct SegmentInfo;

// The line written to the standard output when a segment finds its part already whole.
extern const char kPartWholeLine[];

// What the worker is handed at its launch besides its segment; it needs nothing else of the
// downloader that launched it.
struct WorkerLaunch {
  uint32_t TotalSize = 0;         // the file's length, already known
  WakeSignal* Settled = nullptr;  // called once the segment is complete or failed; may be none
  ReceiveLimits Limits;
  // A connection already answered for this segment: its request was the one the worker would
  // send (no Range line, so only for a first segment with an empty part), its success header
  // has been read, and the body comes next. The worker owns it; it is listed under the
  // segment's stop. kNoConnection: the worker connects and asks by itself.
  int Answered = kNoConnection;
};

void RunSegmentWorker(SegmentInfo* segment, WorkerLaunch launch);

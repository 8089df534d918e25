// The body of one segment's worker thread: connect, resume from the part file's size, fetch
// the rest of the range, and leave the segment complete or failed.
#pragma once

struct SegmentInfo;

// The line written to the standard output when a segment finds its part already whole.
extern const char kPartWholeLine[];

void RunSegmentWorker(SegmentInfo* segment);

// How long a connection may stay quiet before its request or its segment counts as broken.
// Silence alone never fails a transfer: a slow or congested line can keep one connection
// waiting many seconds for its turn. What counts is the header's deadline while a header is
// awaited, and, once the body flows, the low-speed rule: fewer than LowSpeedBytes within
// LowSpeedWindowMs. Connecting and sending keep their own fixed bound (HttpClient.h).
// The downloader and the job take other values only from tests, so that the slow cases run
// in seconds.
#pragma once
#include <cstdint>

// A response header not complete this long after its read began fails the request, however
// slowly the peer keeps it trickling in.
const uint32_t kHeaderDeadlineMs = 15000;

// At a file's start the second segment waits this many times the header's deadline for its
// header (CHttpDownloader::SplitAndLaunchLocked). Nothing is known of the line yet. The first
// segment's bytes are on their way already, and on a slow line with a deep queue they fill it:
// the other segments' first packets then wait behind them, or are dropped, for longer than the
// deadline, and the first segment is left alone on the line, where each lost packet stalls it
// for seconds. Waited for longer, the second one gets through on such a line, and two
// connections share it, each hiding the other's stalls; the rest are cut at the deadline and
// wait their turns. On any other line its header comes as soon as theirs.
const uint32_t kPatientHeaderFactor = 4;

struct ReceiveLimits {
  uint32_t HeaderMs = kHeaderDeadlineMs;
  uint32_t LowSpeedWindowMs = 30000;
  uint32_t LowSpeedBytes = 1024;
};

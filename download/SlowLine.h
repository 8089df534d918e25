// The job's rule for a line too slow to carry all of an item's segments at once. A server
// gives up a connection whose send buffer stays full for its send timeout (nginx: 60 s), so on
// such a line fewer segments run at once, each drained fast enough, and the others wait their
// turn. Arithmetic alone, on the line's rate (LineRate.h: bytes per second, -1 while not known)
// and on what each running segment still lacks, so that its decisions can be tried without a
// line; the job (JobSegments.cpp) gathers the figures and acts.
#pragma once
#include <cstdint>
#include <vector>

// The least each connection should drain: a buffer of 120 KiB drains in 60 s at 2 KiB/s.
const int64_t kLeastBytesPerConnection = 2048;
// A segment held back starts while one running still has this long to go at the line's rate,
// so that its reply is under way once the other's connection closes (what the server had sent
// past that range's end still drains from the line's queue).
const int64_t kOverlapMs = 20000;

// The line brings less than `connections` each need, while the running segments still lack
// enough that they could have taken more: a small file's few bytes say nothing of the line.
// False while the rate is not known.
bool LineTooSlowFor(int64_t rate, int connections, const std::vector<int64_t>& lacking);
// How many of the running segments lack no more than the line brings in kOverlapMs: each lets
// one held back start. 0 while the rate is not known.
int NearlyDone(int64_t rate, const std::vector<int64_t>& lacking);
// A line that holds segments back, with atOnce of them running, and now brings twice what one
// more connection needs, takes one more.
bool LineTakesOneMore(int64_t rate, int atOnce);

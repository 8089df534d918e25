// What happens after the last byte, as seen from outside the job: the job notices that the
// download is complete (its poll), merges the parts into the destination, checks it and ends.
// The timeline marks the last byte, the destination appearing (the merge begins), the
// destination reaching its full length (the merge has written everything) and the end, so
// the benchmark can tell the merge's share of the time from the job's wait.
#pragma once
#include <cstdint>
#include <string>

#include "tools/fetch/FetchProgress.h"

class FetchTimeline {
 public:
  explicit FetchTimeline(std::string destination) : destination_(std::move(destination)) {}

  void Observe(const FetchSnapshot& now, uint32_t ms);
  // "after the last byte 0.214 s (waiting 0.190 s, merging 0.012 s, then 0.012 s)"
  std::string Summary(uint32_t endMs) const;

 private:
  std::string destination_;
  bool lastByte_ = false, mergeBegun_ = false, mergeWritten_ = false;
  uint32_t lastByteMs_ = 0, mergeBegunMs_ = 0, mergeWrittenMs_ = 0;
};

#include "tools/fetch/FetchTimeline.h"

#include <cstdio>

#include "sys/Files.h"

void FetchTimeline::Observe(const FetchSnapshot& now, uint32_t ms) {
  if (now.total == 0 || now.received < now.total) {
    // Not all there (again: a restart throws the parts away).
    lastByte_ = mergeBegun_ = mergeWritten_ = false;
    return;
  }
  if (!lastByte_) {
    lastByte_ = true;
    lastByteMs_ = ms;
  }
  // The job deletes any earlier destination before the download, so the file appearing is the
  // merge opening it; segments are copied in order, so its full length is the last write.
  int64_t size = sys::FileSize(destination_);
  if (size < 0) return;
  if (!mergeBegun_) {
    mergeBegun_ = true;
    mergeBegunMs_ = ms;
  }
  if (!mergeWritten_ && size >= static_cast<int64_t>(now.total)) {
    mergeWritten_ = true;
    mergeWrittenMs_ = ms;
  }
}

std::string FetchTimeline::Summary(uint32_t endMs) const {
  char text[160];
  if (!lastByte_) return "after the last byte 0.000 s";
  double after = (endMs - lastByteMs_) / 1000.0;
  if (!mergeBegun_ || !mergeWritten_) {
    snprintf(text, sizeof text, "after the last byte %.3f s", after);
  } else {
    snprintf(text, sizeof text,
             "after the last byte %.3f s (waiting %.3f s, merging %.3f s, then %.3f s)", after,
             (mergeBegunMs_ - lastByteMs_) / 1000.0, (mergeWrittenMs_ - mergeBegunMs_) / 1000.0,
             (endMs - mergeWrittenMs_) / 1000.0);
  }
  return text;
}

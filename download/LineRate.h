// How fast the line brings the item's bytes, all its connections together: bytes per second
// over the last whole window of kWindowMs. The job reads it to tell a line too slow for all
// its segments at once (download/README.md, "Faults").
#pragma once
#include <cstdint>

class LineRate {
 public:
  static const uint32_t kWindowMs = 5000;

  // A new measure from now, the item holding received bytes.
  void Begin(uint32_t now, uint32_t received);
  // The item holds received bytes at now. Fewer than before (the file started over) begin
  // the measure again.
  void Note(uint32_t now, uint32_t received);
  // Bytes per second over the last whole window; -1 while no window is whole.
  int64_t BytesPerSecond() const { return Rate; }

 private:
  uint32_t WindowStart = 0;
  uint32_t WindowBytes = 0;  // what the item held at the window's start
  uint32_t LastBytes = 0;
  int64_t Rate = -1;
};

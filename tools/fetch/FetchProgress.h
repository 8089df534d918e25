// What the fetch driver shows while it waits: a bar that redraws itself on a terminal, or one
// plain line per second when the output is a pipe or a file. It also keeps the few facts that
// the one-line reason of a failure needs (did the file ever begin, how often it started over).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CDownloadJob;

struct FetchSnapshot {
  uint32_t received = 0;
  uint32_t total = 0;           // 0 while the length is not known
  std::vector<int32_t> segmentStates;
  int32_t itemState = 0;
  int32_t condition = 0;        // the job's JobCondition
  int32_t serverStatus = 0;     // with ConditionServerAnswered
};

FetchSnapshot TakeSnapshot(const CDownloadJob& job);

class FetchProgress {
 public:
  FetchProgress(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  // Called often (at least at the time MsToNextDraw gives); draws when it is time to.
  void Observe(const FetchSnapshot& now, uint32_t nowMs);
  // How long after nowMs the next drawing is due (0: now), so that the caller's wait does
  // not make it late.
  uint32_t MsToNextDraw(uint32_t nowMs) const;
  // Draws the final state and ends the bar's line.
  void Finish(const FetchSnapshot& now, uint32_t nowMs);

  // The text drawn for a snapshot, without the terminal's carriage return.
  static std::string BarText(const FetchSnapshot& now, double bytesPerSecond);
  static std::string PlainText(const FetchSnapshot& now, double bytesPerSecond);

  // Why nothing came, for the give-up message.
  std::string Reason() const;

 private:
  void Draw(const FetchSnapshot& now, uint32_t nowMs);

  FILE* out_;
  bool terminal_;
  bool drawn_ = false;
  uint32_t lastDrawMs_ = 0;
  uint32_t rateFromMs_ = 0;       // the rate is measured over the last second
  uint32_t rateFromBytes_ = 0;
  double rate_ = 0;
  bool rateKnown_ = false;        // a whole second has been measured
  uint32_t lastReceived_ = 0;
  bool everBegun_ = false;        // a length came and the segments started
  int startsOver_ = 0;            // the received count fell back: parts thrown away
  int segmentRestarts_ = 0;       // visits of the item to the failed state
  int32_t lastItemState_ = 0;
  int32_t lastCondition_ = 0;     // what the job met last, for the give-up reason
  int32_t lastServerStatus_ = 0;
  size_t textWidth_ = 0;          // how much of the terminal line the last bar used
};

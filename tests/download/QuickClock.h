// The job's back-off without its seconds: every wait the job asks for is kept, with what the
// window was shown while it lasted, and lasts a few milliseconds instead. Tests of how long
// the waits are, and of what each fault shows, read the waits from here.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "download/DownloadJob.h"
#include "download/RetryClock.h"

class QuickClock : public RetryClock {
 public:
  struct Waited {
    unsigned ms;           // as the job asked
    int32_t condition;     // JobProgress::Condition while it lasted
    int32_t serverStatus;  // JobProgress::ServerStatus while it lasted
  };
  // Gives the clock to the job and watches its progress block. Before the job's Start.
  void Serve(CDownloadJob& job);
  void Wait(unsigned ms, const std::function<bool()>& stopped) override;
  // A segment's own turn, waited while others go on: kept apart from the job's waits, which
  // the window shows, and as short.
  uint32_t EndOfWait(unsigned ms) override;
  std::vector<Waited> Waits() const;
  std::vector<unsigned> Turns() const;
  // Every condition shown during the waits, in order.
  std::vector<int32_t> Conditions() const;

 private:
  const JobProgress* progress_ = nullptr;
  mutable std::mutex lock_;
  std::vector<Waited> waits_;
  std::vector<unsigned> turns_;
};

// The clock saw count waits, each with condition shown (a JobCondition).
::testing::AssertionResult EveryWaitShowed(const QuickClock& clock, int32_t condition,
                                           size_t count);

#include "tests/download/QuickClock.h"

#include "sys/Files.h"

namespace {
// Short, yet long enough that a job which keeps failing does not spin.
const unsigned kQuickWaitMs = 20;
}  // namespace

void QuickClock::Serve(CDownloadJob& job) {
  job.UseRetryClock(this);
  progress_ = &job.GetProgress();
}

void QuickClock::Wait(unsigned ms, const std::function<bool()>& stopped) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    waits_.push_back({ms, progress_ ? progress_->Condition.load() : 0,
                      progress_ ? progress_->ServerStatus.load() : 0});
  }
  sys::SleepUnless(kQuickWaitMs, 5, stopped);
}

uint32_t QuickClock::EndOfWait(unsigned ms) {
  std::lock_guard<std::mutex> lock(lock_);
  turns_.push_back(ms);
  return sys::TickCount() + kQuickWaitMs;
}

std::vector<unsigned> QuickClock::Turns() const {
  std::lock_guard<std::mutex> lock(lock_);
  return turns_;
}

std::vector<QuickClock::Waited> QuickClock::Waits() const {
  std::lock_guard<std::mutex> lock(lock_);
  return waits_;
}

std::vector<int32_t> QuickClock::Conditions() const {
  std::vector<int32_t> conditions;
  for (const Waited& w : Waits()) conditions.push_back(w.condition);
  return conditions;
}

::testing::AssertionResult EveryWaitShowed(const QuickClock& clock, int32_t condition,
                                           size_t count) {
  std::vector<int32_t> shown = clock.Conditions();
  ::testing::Message seen;
  for (int32_t c : shown) seen << " " << c;
  if (shown.size() != count || shown != std::vector<int32_t>(count, condition))
    return ::testing::AssertionFailure() << "waits showed" << seen.GetString() << ", wanted "
                                         << count << " of " << condition;
  return ::testing::AssertionSuccess();
}

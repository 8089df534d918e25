#include "tools/fetch/FetchMonitor.h"

#include "download/DownloadJob.h"
#include "installer/core/FailureStatus.h"
#include "installer/core/StatusTexts.h"

namespace {

// As the install monitor reads the job's current item.
installer::ItemPhase PhaseOf(const DownloadItem* item) {
  if (!item) return installer::ItemPhase::None;
  switch (item->State.load()) {
    case ItemDownloading: return installer::ItemPhase::Downloading;
    case ItemRunning: return installer::ItemPhase::Running;
    default: return installer::ItemPhase::Other;
  }
}

}  // namespace

void FetchMonitor::Observe(const CDownloadJob& job, uint32_t tick, uint32_t elapsedMs) {
  const JobProgress& progress = job.GetProgress();
  installer::CycleDecision d = tracker_.Cycle(
      progress.TotalReceived.load(), progress.TotalSize.load(),
      PhaseOf(progress.CurrentItem.load()), tick,
      static_cast<JobCondition>(progress.Condition.load()), progress.ServerStatus.load());
  // An ordinary cycle shows the percent (or the configuring text once it reaches 100).
  std::string text = d.kind == installer::CycleKind::Ordinary ? std::string() : d.status;
  if (text == shown_) return;
  if (text == installer::kStatusNoNetwork) networkTexts_++;
  if (text.empty())
    fprintf(out_, "fetch: monitor at %.3f s: the percent again\n", elapsedMs / 1000.0);
  else
    fprintf(out_, "fetch: monitor at %.3f s: \"%s\"\n", elapsedMs / 1000.0, text.c_str());
  fflush(out_);
  shown_ = text;
}

void FetchMonitor::Failed(const CDownloadJob& job, uint32_t elapsedMs) {
  int index = job.GetFailedItemIndex();
  uint32_t exitCode =
      index >= 0 && index < job.GetItemCount() ? job.GetItem(index).ExitCode.load() : 0;
  fprintf(out_, "fetch: monitor at %.3f s: failed, \"%s\"\n", elapsedMs / 1000.0,
          installer::FailureStatus(job.GetFailure(), index, exitCode).c_str());
  fflush(out_);
}

std::string FetchMonitor::Summary() const {
  return "the window showed the network text " + std::to_string(networkTexts_) + " times";
}

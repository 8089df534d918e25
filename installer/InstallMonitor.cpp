#include "installer/InstallMonitor.h"

#include <windows.h>
#include <shellapi.h>

#include "installer/core/ClientPath.h"
#include "installer/core/FailureStatus.h"
#include "installer/core/ProgressTracker.h"
#include "installer/core/StatusTexts.h"
#include "res/resource.h"
#include "sys/Files.h"
#include "sys/WideWin32.h"

using installer::CycleDecision;
using installer::ItemPhase;
using installer::StartButton;

namespace {

ItemPhase PhaseOf(const DownloadItem* item) {
  if (!item) return ItemPhase::None;
  switch (item->State.load()) {
    case ItemDownloading: return ItemPhase::Downloading;
    case ItemRunning: return ItemPhase::Running;
    default: return ItemPhase::Other;
  }
}

void SetUp(InstallWindow& window) {
  window.LayOutForInstall();
  window.ShowStartPicture(IDB_PAUSE);
  window.BeginInstalling();
  window.SetStatus(installer::kStatusStarting);
}

void ApplyCycle(const CycleDecision& d, InstallWindow& window) {
  if (d.startButton != StartButton::Unchanged)
    window.EnableStart(d.startButton == StartButton::Enable);
  if (d.runningSleepMs) sys::SleepMs(d.runningSleepMs);
  window.SetStatus(d.status.c_str());
  if (d.setPercent) window.SetPercent(d.percent);
}

// Starts folder\program through the shell, with the folder as its working folder.
void StartProgram(const std::string& path, const std::string& folder) {
  ShellExecuteW(nullptr, L"open", sys::Wide(path).c_str(), nullptr, sys::Wide(folder).c_str(),
                SW_SHOW);
}

// The installation did not succeed: the text says what failed, nothing is started, and the
// start button starts again (the job then fetches only what it does not have). A window that
// is closing stays halted. The text comes last: once it shows, the button is ready.
void Fail(InstallWindow& window, const std::string& text) {
  window.ShowStartPicture(IDB_START);
  window.ReturnToReady();
  window.EnableStart(true);
  window.SetStatus(text.c_str());
}

std::string FailureText(const CDownloadJob& job) {
  const int index = job.GetFailedItemIndex();
  const uint32_t exitCode =
      index >= 0 && index < job.GetItemCount() ? job.GetItem(index).ExitCode.load() : 0;
  return installer::FailureStatus(job.GetFailure(), index, exitCode);
}

void Complete(InstallWindow& window, const std::string& folder) {
  // Both paths are checked before either program starts: a path that does not fit is never
  // cut short into another one, and the user is told instead. The window then stays open.
  std::string client, companion;
  if (!installer::ProgramPath(folder, installer::kClientProgram, client) ||
      !installer::ProgramPath(folder, installer::kCompanionProgram, companion)) {
    window.SetStatus(installer::kStatusPathTooLong);
    return;
  }
  // Every installer reported success, but only the client in the install folder proves it.
  if (!sys::PathExists(client)) {
    Fail(window, installer::ClientMissingStatus());
    return;
  }

  window.SetPercent(100);
  window.SetStatus(installer::kStatusConfiguring);
  sys::SleepMs(300);
  window.SetStatus(installer::kStatusLaunching);
  sys::SleepMs(500);
  StartProgram(client, folder);
  StartProgram(companion, folder);
  window.EndWithResult(0);
}

// The pause between cycles, cut short once the window halts the monitor: a closing window
// waits for the monitor to end.
void PauseUnlessHalted(const InstallWindow& window, uint32_t ms) {
  const unsigned kHaltCheckMs = 20;
  sys::SleepUnless(ms, kHaltCheckMs, [&window] { return window.IsHalted(); });
}

}  // namespace

unsigned InstallMonitor(InstallWindow& window, const CDownloadJob& job,
                        const std::string& installFolder) {
  SetUp(window);

  installer::ProgressTracker tracker(sys::TickCount());
  while (!window.IsHalted()) {
    if (job.IsFailed()) {
      Fail(window, FailureText(job));
      break;
    }
    if (job.IsFinished()) {
      Complete(window, installFolder);
      break;
    }
    const JobProgress& progress = job.GetProgress();
    const uint32_t received = progress.TotalReceived.load();
    const uint32_t total = progress.TotalSize.load();
    const ItemPhase phase = PhaseOf(progress.CurrentItem.load());
    const auto condition = static_cast<JobCondition>(progress.Condition.load());
    CycleDecision d = tracker.Cycle(received, total, phase, sys::TickCount(), condition,
                                    progress.ServerStatus.load());
    ApplyCycle(d, window);
    PauseUnlessHalted(window, d.pauseMs);
  }
  return 0;
}

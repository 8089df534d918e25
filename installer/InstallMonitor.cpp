#include "installer/InstallMonitor.h"

#include <windows.h>
#include <shellapi.h>

#include "installer/CInstallerDlg.h"
#include "installer/CProgressStrip.h"
#include "installer/core/ClientPath.h"
#include "installer/core/FailureStatus.h"
#include "installer/core/ProgressTracker.h"
#include "installer/core/StatusTexts.h"
#include "res/resource.h"
#include "sys/Files.h"
#include "sys/WideWin32.h"
#include "ui/UiThread.h"

using installer::CycleDecision;
using installer::ItemPhase;
using installer::StartButton;

namespace {

// The monitor's window operations. Moving, texts, enabling and invalidating are carried to the
// window's own thread by Win32 itself; LoadStrip carries itself; ending the dialog goes through
// RunOnUiThread. Each call returns once the UI thread has done it.
class MonitorWindow {
 public:
  explicit MonitorWindow(CInstallerDlg& dlg) : m_dlg(dlg) {}

  // Out of view, and out of reach of the keyboard and the mouse as well.
  void HideControl(int id) {
    EnableWindow(Item(id), FALSE);
    SetWindowPos(Item(id), nullptr, -1, -1, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // A control that lost the focus by being disabled hands it on.
  void KeepFocusInReach() {
    CInstallerDlg* dlg = &m_dlg;
    ui::RunOnUiThread(m_dlg.GetSafeHwnd(), [dlg] { dlg->KeepFocusInReach(); });
  }
  // The folder label becomes the status line: 200 pixels wider, same place and height.
  void WidenStatusLine() {
    HWND status = Item(IDC_STATUS);
    RECT rc;
    GetWindowRect(status, &rc);
    MapWindowPoints(nullptr, m_dlg.GetSafeHwnd(), reinterpret_cast<POINT*>(&rc), 2);
    SetWindowPos(status, nullptr, rc.left, rc.top, rc.right + 200 - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void SetStatus(const char* text) { SetWindowTextW(Item(IDC_STATUS), sys::Wide(text).c_str()); }
  void EnableStart(bool enable) {
    EnableWindow(m_dlg.m_btnStart.GetSafeHwnd(), enable);
    if (!enable) KeepFocusInReach();
  }
  void ShowStartPicture(UINT picture) {
    m_dlg.m_btnStart.LoadStrip(picture, m_dlg.m_fScale, m_dlg.m_fScale);
    InvalidateRect(m_dlg.m_btnStart.GetSafeHwnd(), nullptr, TRUE);
  }
  void SetCounters(uint32_t current, uint32_t total) {
    if (!m_dlg.m_pProgressStrip) return;
    m_dlg.m_pProgressStrip->m_nCurrent = current;
    m_dlg.m_pProgressStrip->m_nTotal = total;
  }
  void SetPercent(int percent) {
    if (m_dlg.m_pProgressStrip) m_dlg.m_pProgressStrip->SetPercent(percent);
  }
  void EndDialog(int result) {
    CInstallerDlg* dlg = &m_dlg;
    ui::RunOnUiThread(m_dlg.GetSafeHwnd(), [dlg, result] { dlg->EndDialog(result); });
  }

 private:
  HWND Item(int id) const { return GetDlgItem(m_dlg.GetSafeHwnd(), id); }
  CInstallerDlg& m_dlg;
};

ItemPhase PhaseOf(const DownloadItem* item) {
  if (!item) return ItemPhase::None;
  switch (item->State.load()) {
    case ItemDownloading: return ItemPhase::Downloading;
    case ItemRunning: return ItemPhase::Running;
    default: return ItemPhase::Other;
  }
}

// The window's layout for the installation is made once: a start after a failure finds the
// controls already out of view and the status line already widened.
void SetUp(CInstallerDlg& dlg, MonitorWindow& window) {
  if (!dlg.m_bLaidOutForInstall) {
    window.HideControl(IDC_INSTALL_PATH);
    window.HideControl(IDC_AGREE);
    window.HideControl(IDC_CHANGE_PATH);
    window.KeepFocusInReach();
    window.WidenStatusLine();
    dlg.m_bLaidOutForInstall = true;
  }
  window.ShowStartPicture(IDB_PAUSE);
  // A window that began to close meanwhile stays halted.
  int32_t expected = CInstallerDlg::StateReady;
  if (!dlg.m_nState.compare_exchange_strong(expected, CInstallerDlg::StateInstalling) &&
      expected != CInstallerDlg::StateHalted) {
    dlg.m_nState = CInstallerDlg::StateInstalling;
  }
  window.SetCounters(0, 0);
  window.SetStatus(installer::kStatusStarting);
}

void ApplyCycle(const CycleDecision& d, MonitorWindow& window) {
  window.SetCounters(d.shownBytes, d.totalBytes);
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
void Fail(CInstallerDlg& dlg, MonitorWindow& window, const std::string& text) {
  window.ShowStartPicture(IDB_START);
  int32_t state = dlg.m_nState.load();
  while (state != CInstallerDlg::StateHalted &&
         !dlg.m_nState.compare_exchange_weak(state, CInstallerDlg::StateReady)) {
  }
  window.EnableStart(true);
  window.SetStatus(text.c_str());
}

std::string FailureText(const CDownloadJob& job) {
  const int index = job.GetFailedItemIndex();
  const uint32_t exitCode =
      index >= 0 && index < job.GetItemCount() ? job.GetItem(index).ExitCode.load() : 0;
  return installer::FailureStatus(job.GetFailure(), exitCode);
}

void Complete(CInstallerDlg& dlg, MonitorWindow& window, const std::string& folder) {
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
    const DownloadItem& package = dlg.m_job.GetItem(CInstallerDlg::kPackageItem);
    Fail(dlg, window, installer::ClientMissingStatus(package.ExitCode.load()));
    return;
  }

  const uint32_t total = dlg.m_job.GetProgress().TotalSize.load();
  window.SetCounters(total, total);
  window.SetPercent(100);
  window.SetStatus(installer::kStatusConfiguring);
  sys::SleepMs(300);
  window.SetStatus(installer::kStatusLaunching);
  sys::SleepMs(500);
  StartProgram(client, folder);
  StartProgram(companion, folder);
  window.EndDialog(0);
}

// The pause between cycles, cut short once the window halts the monitor: a closing window
// waits for the monitor to end.
void PauseUnlessHalted(const CInstallerDlg& dlg, uint32_t ms) {
  const unsigned kHaltCheckMs = 20;
  sys::SleepUnless(ms, kHaltCheckMs,
                   [&dlg] { return dlg.m_nState.load() == CInstallerDlg::StateHalted; });
}

}  // namespace

unsigned InstallMonitor(CInstallerDlg* dialog, const std::string& installFolder) {
  CInstallerDlg& dlg = *dialog;
  MonitorWindow window(dlg);
  SetUp(dlg, window);

  installer::ProgressTracker tracker(sys::TickCount());
  while (dlg.m_nState.load() != CInstallerDlg::StateHalted) {
    if (dlg.m_job.IsFailed()) {
      Fail(dlg, window, FailureText(dlg.m_job));
      break;
    }
    if (dlg.m_job.IsFinished()) {
      Complete(dlg, window, installFolder);
      break;
    }
    const JobProgress& progress = dlg.m_job.GetProgress();
    const uint32_t received = progress.TotalReceived.load();
    const uint32_t total = progress.TotalSize.load();
    const ItemPhase phase = PhaseOf(progress.CurrentItem.load());
    const auto condition = static_cast<JobCondition>(progress.Condition.load());
    CycleDecision d = tracker.Cycle(received, total, phase, sys::TickCount(), condition,
                                    progress.ServerStatus.load());
    ApplyCycle(d, window);
    PauseUnlessHalted(dlg, d.pauseMs);
  }
  return 0;
}

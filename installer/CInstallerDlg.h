// The installer window: a borderless skinned dialog (template 102) with the install folder and
// its change-path button, the agreement box and its link, the start button (later pause and
// continue), minimise and close, and the link to the full package. It owns the download job
// and defines its two items; the start button creates the progress strip, starts the job and
// starts the install monitor thread, which from then on drives the status line, the strip and
// the start button, and finally ends the dialog.
//
// The monitor runs on its own thread and reaches the window only through InstallWindow, which
// the dialog implements: it reads m_nState, writes it at its start and after a failure, and
// its window operations are carried out by the UI thread; the install folder is handed to it
// when it starts. The dialog waits for it, pumping messages, before the object goes. The
// agreement box and the change-path button act only before an installation.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "download/DownloadJob.h"
#include "installer/InstallWindow.h"
#include "skin/CHoverButton.h"
#include "skin/CLinkLabel.h"
#include "skin/CSkinDialog.h"
#include "ui/ToolTip.h"

class CProgressStrip;

class CInstallerDlg : public CSkinDialog, private InstallWindow {
 public:
  // Window states (m_nState).
  enum State : int32_t {
    StateHalted = 10,      // agreement not given, or the window is closing
    StatePaused = 11,      // the user paused the download
    StateReady = 13,       // initial; the start button starts the installation
    StateInstalling = 15,  // the installation runs (set by the install monitor)
  };

  CInstallerDlg();
  ~CInstallerDlg() override;

 protected:
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int id, int code, HWND control) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // InstallWindow, for the install monitor's thread.
  bool IsHalted() const override;
  void BeginInstalling() override;
  void ReturnToReady() override;
  void LayOutForInstall() override;
  void SetStatus(const char* text) override;
  void EnableStart(bool enable) override;
  void ShowStartPicture(UINT picture) override;
  void SetPercent(int percent) override;
  void EndWithResult(int result) override;

  void AddSystemMenuAbout();
  void SetUpButtons();
  void PlaceButton(CHoverButton& button, UINT picture, const char* tooltip, int dx, int dTop);
  void DefineJobItems();
  // Shows the folder in the folder line, which may shorten it in the middle (the last folder
  // always shows), and the whole of it in the line's tooltip.
  void PushInstallPath();
  void CreateProgressStrip();
  void StartInstallMonitor();
  // Ready, or held back by an unticked agreement, with no install monitor at work.
  bool BeforeInstallation() const;
  void WaitForInstallMonitor();
  void LoadStartPicture(UINT picture);
  // UI thread, while the dialog is the active window: when the focus is on no control, or on
  // one that was just disabled, it moves on (MoveFocusOn), so that the keyboard keeps working.
  void KeepFocusInReach();
  // To the next control that Tab reaches; while the start button is greyed (an installation
  // runs), to the full-package link instead, where Space cannot end the installation.
  void MoveFocusOn();
  bool InReach(HWND control) const;
  // Keeps the focus across a switch to another program; back in front, a control that cannot
  // take it any more hands it on.
  void OnActivate(WPARAM state);
  // Any thread: out of view, and out of reach of the keyboard and the mouse as well.
  void HideControl(int id);
  // Any thread: the folder label becomes the status line, 200 pixels wider.
  void WidenStatusLine();

  void OnClose();
  void OnCloseButton();
  void OnMinimize();
  void OnAgreementToggle();
  void OnChangePath();
  bool OnSysCommand(WPARAM command);
  LRESULT OnCtlColor(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnPaint();

  // Fields in the order the design gives them.
  std::atomic<int32_t> m_nState{StateReady};
  int32_t m_bAgreed = 1;
  std::string m_strInstallPath = "C:\\Program Files\\OrvakGame";
  CDownloadJob m_job{4};
  float m_fScale = 1.0f;
  ui::Window m_stStatus;        // 1004: the folder label, later the status line
  CLinkLabel m_linkSite;        // 1010: the agreement text, a link to the web site
  CLinkLabel m_linkFullPackage; // 1011: the full package
  HICON m_hIcon = nullptr;
  std::unique_ptr<CProgressStrip> m_pProgressStrip;
  RECT m_rcProgress = {0, 0, 0, 0};  // where the strip goes, in client coordinates
  CHoverButton m_btnMinimize, m_btnClose, m_btnStart, m_btnAgree, m_btnChangePath;
  // Set by the first install monitor once the window is arranged for the installation; a
  // monitor started after a failure keeps that arrangement. Monitors run one after another.
  bool m_bLaidOutForInstall = false;
  // The whole install folder over the folder line (a transparent static: the pointer's moves
  // over it come to the dialog, which hands them on).
  ui::ToolTip m_tipInstallPath;
  // The control that had the focus when the user switched to another program.
  HWND m_hFocusBeforeSwitch = nullptr;

  // One brush per colour for the dialog's whole life.
  HBRUSH m_brushStatus = nullptr;
  HBRUSH m_brushLink = nullptr;
  std::thread m_monitor;
  std::atomic<int32_t> m_bMonitorRunning{0};
};

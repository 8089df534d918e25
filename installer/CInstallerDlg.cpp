#include "installer/CInstallerDlg.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Settings.h"
#include "settings/InstallSettings.h"
#include "settings/StartUp.h"
#include "installer/CAboutBox.h"
#include "installer/CProgressStrip.h"
#include "installer/InstallMonitor.h"
#include "installer/core/FailureStatus.h"
#include "res/resource.h"
#include "sys/WideWin32.h"
#include "ui/UiThread.h"

namespace {

const char kWindowTitle[] = "青枫棋牌大厅 - 安装向导";
const char kStartPrompt[] = "远帆游戏大厅正在运行，是否要重新安装?";

const COLORREF kStatusBack = RGB(242, 245, 248);
const COLORREF kLinkBack = RGB(247, 249, 251);
const COLORREF kLinkText = RGB(0, 0, 255);

// The start button's tooltip for each of its pictures: start, pause, continue.
const char* StartTooltip(UINT picture) {
  switch (picture) {
    case IDB_PAUSE: return "暂停安装";
    case IDB_CONTINUE: return "继续安装";
    default: return "开始安装";
  }
}

std::string PackageUrl(const char* path) { return std::string(PACKAGE_ORIGIN) + path; }

// The busy cursor shows once, on the first paint of the process.
bool g_firstPaintDone = false;

}  // namespace

CInstallerDlg::CInstallerDlg()
    : CSkinDialog(IDD_INSTALLER, IDR_BACKGROUND, RT_BACKGROUND_TYPE, ui::ResourceModule(),
                  nullptr) {
  m_hIcon = LoadIconA(ui::ResourceModule(), MAKEINTRESOURCEA(IDR_MAINFRAME));
  m_brushStatus = CreateSolidBrush(kStatusBack);
  m_brushLink = CreateSolidBrush(kLinkBack);
}

CInstallerDlg::~CInstallerDlg() {
  WaitForInstallMonitor();
  m_pProgressStrip.reset();
  DeleteObject(m_brushStatus);
  DeleteObject(m_brushLink);
  // The job is a member: its destruction stops it and waits for its thread.
}

void CInstallerDlg::DoDataExchange() {
  BindControl(IDC_LINK_SITE, m_linkSite);
  BindControl(IDC_LINK_FULL_PACKAGE, m_linkFullPackage);
  BindControl(IDC_STATUS, m_stStatus);
  BindControl(IDC_MINIMIZE, m_btnMinimize);
  BindControl(IDC_CLOSE, m_btnClose);
  BindControl(IDC_START, m_btnStart);
  BindControl(IDC_AGREE, m_btnAgree);
  BindControl(IDC_CHANGE_PATH, m_btnChangePath);
  PushInstallPath();
}

void CInstallerDlg::PushInstallPath() {
  SetItemText(IDC_INSTALL_PATH, m_strInstallPath);
  if (!m_tipInstallPath.Create(m_hWnd)) return;
  // A folder of 259 characters on one line is wider than the screen: no wider than the window.
  RECT client;
  GetClientRect(m_hWnd, &client);
  m_tipInstallPath.SetMaxWidth(client.right);
  m_tipInstallPath.SetText(m_strInstallPath.c_str());
  HWND line = GetDlgItem(m_hWnd, IDC_INSTALL_PATH);
  RECT rc;
  GetWindowRect(line, &rc);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  m_tipInstallPath.SetToolRect(rc);
}

BOOL CInstallerDlg::PreTranslateMessage(MSG* msg) {
  m_tipInstallPath.Relay(msg);
  return CSkinDialog::PreTranslateMessage(msg);
}

BOOL CInstallerDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  AddSystemMenuAbout();
  SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // The buttons' pictures are drawn for the background's size; scale them as the window is
  // scaled against it, by the larger of the two factors.
  RECT window;
  GetWindowRect(m_hWnd, &window);
  UINT pictureWidth = 0, pictureHeight = 0;
  if (m_pBackground) {
    Gdiplus::DllExports::GdipGetImageWidth(m_pBackground, &pictureWidth);
    Gdiplus::DllExports::GdipGetImageHeight(m_pBackground, &pictureHeight);
  }
  if (pictureWidth && pictureHeight) {
    float sx = static_cast<float>(window.right - window.left) / static_cast<float>(pictureWidth);
    float sy = static_cast<float>(window.bottom - window.top) / static_cast<float>(pictureHeight);
    m_fScale = sx > sy ? sx : sy;
  }
  SetUpButtons();
  SetWindowTextW(m_hWnd, sys::Wide(kWindowTitle).c_str());

  // The placeholder marks where the progress strip goes; it leaves the view.
  HWND place = GetDlgItem(m_hWnd, IDC_PROGRESS_PLACE);
  GetWindowRect(place, &m_rcProgress);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_rcProgress), 2);
  SetWindowPos(place, nullptr, -10, -10, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);

  m_linkSite.SetUrl(std::string(SITE_ORIGIN) + "/");
  m_linkFullPackage.SetUrl(PackageUrl("/download/OrvakQPSetup.exe"));
  DefineJobItems();
  LoadInstallFolder(m_strInstallPath);
  PushInstallPath();
  return TRUE;
}

void CInstallerDlg::AddSystemMenuAbout() {
  HMENU menu = GetSystemMenu(m_hWnd, FALSE);
  if (!menu) return;
  wchar_t text[256] = L"";
  if (LoadStringW(ui::ResourceModule(), IDS_ABOUTBOX, text, 256) <= 0 || !text[0]) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text);
}

void CInstallerDlg::SetUpButtons() {
  PlaceButton(m_btnMinimize, IDB_MINIMIZE, "最小化", -1, 0);
  PlaceButton(m_btnClose, IDB_CLOSE, "关闭", -1, 0);
  PlaceButton(m_btnStart, IDB_START, StartTooltip(IDB_START), 1, 0);
  PlaceButton(m_btnAgree, IDB_AGREE_CHECKED, "同意", -1, 2);
  m_btnChangePath.LoadStrip(IDB_CHANGE_PATH, m_fScale, m_fScale);
  m_btnChangePath.SetToolTipText("浏览", TRUE);
}

// Loads the picture, sets the tooltip, then moves the button dx pixels sideways from where the
// template (and the picture's size) put it; dTop moves only its top edge down.
void CInstallerDlg::PlaceButton(CHoverButton& button, UINT picture, const char* tooltip, int dx,
                                int dTop) {
  button.LoadStrip(picture, m_fScale, m_fScale);
  button.SetToolTipText(tooltip, TRUE);
  RECT rc;
  GetWindowRect(button, &rc);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  MoveWindow(button, rc.left + dx, rc.top + dTop, rc.right - rc.left,
             rc.bottom - rc.top - dTop, TRUE);
}

void CInstallerDlg::DefineJobItems() {
  m_job.AddItem(PackageUrl("/download/UnityWebPlayer.exe"), "", 633000, 1, " /S", "",
                COMPONENT_SHA256, PUBLISHER_KEY_SHA256);
  m_job.AddItem(PackageUrl("/download/OrvakQPSetup.exe"), "", 14382184, 1,
                "/VERYSILENT /SILENT", "", PACKAGE_SHA256, PUBLISHER_KEY_SHA256);
}


void CInstallerDlg::OnOK() {
  if (!m_bAgreed) return;
  switch (m_nState.load()) {
    case StateReady:
      // The start button is disabled at once, but Enter may still arrive before the monitor
      // has taken over: one installation only.
      if (m_bMonitorRunning.load()) return;
      if (!ConfirmReinstall(kStartPrompt)) return;
      // A job that finished and still brought no client: the package installer said it
      // installed and did not, so this start runs it again.
      if (m_job.IsFinished()) m_job.RunAgain(installer::kPackageItem);
      CreateProgressStrip();
      EnableWindow(m_btnStart, FALSE);
      KeepFocusInReach();
      m_job.Start();
      StartInstallMonitor();
      break;
    case StateInstalling:
      // Enter is the start button's command: while the button is greyed it does nothing
      // either, or a pause would come that the greyed button could not undo.
      if (!IsWindowEnabled(m_btnStart)) return;
      ShowStartPicture(IDB_CONTINUE);
      m_nState = StatePaused;
      m_job.Pause();
      break;
    case StatePaused:
      if (!IsWindowEnabled(m_btnStart)) return;
      ShowStartPicture(IDB_PAUSE);
      m_nState = StateInstalling;
      m_job.Continue();
      break;
    default:  // StateHalted
      break;
  }
}

void CInstallerDlg::CreateProgressStrip() {
  if (m_pProgressStrip) return;
  m_pProgressStrip.reset(new CProgressStrip(nullptr));
  m_pProgressStrip->Create(m_hWnd);
  HWND strip = m_pProgressStrip->GetSafeHwnd();
  RECT rc;
  GetWindowRect(strip, &rc);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  MoveWindow(strip, m_rcProgress.left, m_rcProgress.top, 0, height - 3, TRUE);
  m_pProgressStrip->SetFullWidth(width);
  ShowWindow(strip, SW_SHOW);
}

void CInstallerDlg::StartInstallMonitor() {
  // A monitor that has ended (after a failure, say) is joined before another takes its place
  // (a start while one lives never gets here).
  if (m_monitor.joinable()) m_monitor.join();
  m_bMonitorRunning = 1;
  // The folder is handed over once, here on the UI thread: the monitor never reads the
  // dialog's own text, which the UI thread owns.
  const std::string installFolder = m_strInstallPath;
  m_monitor = std::thread([this, installFolder] {
    InstallMonitor(*this, m_job, installFolder);
    m_bMonitorRunning = 0;
  });
}

bool CInstallerDlg::BeforeInstallation() const {
  if (m_bMonitorRunning.load()) return false;
  const int32_t state = m_nState.load();
  return state == StateReady || (state == StateHalted && !m_bAgreed);
}

bool CInstallerDlg::InReach(HWND control) const {
  return control && IsWindow(control) && IsChild(m_hWnd, control) && IsWindowEnabled(control) &&
         IsWindowVisible(control);
}

void CInstallerDlg::KeepFocusInReach() {
  // Giving a control the focus activates its window: while the user works in another
  // program the installer must not reach for the front. Activation puts it right later.
  if (GetActiveWindow() != m_hWnd) return;
  if (InReach(GetFocus())) return;
  MoveFocusOn();
}

void CInstallerDlg::MoveFocusOn() {
  // The start button is greyed only while an installation runs; the next control Tab reaches
  // would be close, where Space ends the installation. The link cannot end anything.
  HWND link = m_linkFullPackage.GetSafeHwnd();
  if (!IsWindowEnabled(m_btnStart) && InReach(link)) {
    SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(link), TRUE);
    return;
  }
  // The next control that Tab would reach; disabled ones are skipped.
  SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, FALSE);
}

// The dialog's own handling keeps the focus across a switch to another program and back; the
// control it had may have been disabled meanwhile (the focus could not move on then).
void CInstallerDlg::OnActivate(WPARAM state) {
  if (LOWORD(state) == WA_INACTIVE) {
    m_hFocusBeforeSwitch = GetFocus();
    return;
  }
  const HWND before = m_hFocusBeforeSwitch;
  if (InReach(before)) {
    if (GetFocus() != before)
      SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(before), TRUE);
  } else if (!InReach(GetFocus()) || !IsWindowEnabled(m_btnStart)) {
    MoveFocusOn();
  }
}

// The monitor's window operations are carried out by this thread, so the wait keeps handling
// the messages it sends.
void CInstallerDlg::WaitForInstallMonitor() {
  if (!m_monitor.joinable()) return;
  m_nState = StateHalted;
  ui::PumpUntil([this] { return m_bMonitorRunning.load() == 0; });
  m_monitor.join();
}

bool CInstallerDlg::IsHalted() const { return m_nState.load() == StateHalted; }

void CInstallerDlg::BeginInstalling() {
  int32_t expected = StateReady;
  if (!m_nState.compare_exchange_strong(expected, StateInstalling) && expected != StateHalted) {
    m_nState = StateInstalling;
  }
}

void CInstallerDlg::ReturnToReady() {
  int32_t state = m_nState.load();
  while (state != StateHalted && !m_nState.compare_exchange_weak(state, StateReady)) {
  }
}

// The layout for the installation is made once: a start after a failure finds the controls
// already out of view and the status line already widened.
void CInstallerDlg::LayOutForInstall() {
  if (m_bLaidOutForInstall) return;
  // Parked in one pixel, the folder line has no room to shorten the folder in (Wine's text
  // drawing fails an assertion trying): it is only cut off there.
  HWND folderLine = GetDlgItem(m_hWnd, IDC_INSTALL_PATH);
  SetWindowLongW(folderLine, GWL_STYLE, GetWindowLongW(folderLine, GWL_STYLE) & ~SS_PATHELLIPSIS);
  HideControl(IDC_INSTALL_PATH);
  HideControl(IDC_AGREE);
  HideControl(IDC_CHANGE_PATH);
  ui::RunOnUiThread(m_hWnd, [this] {
    m_tipInstallPath.Activate(false);  // its line is gone
    KeepFocusInReach();
  });
  WidenStatusLine();
  m_bLaidOutForInstall = true;
}

void CInstallerDlg::HideControl(int id) {
  HWND control = GetDlgItem(m_hWnd, id);
  EnableWindow(control, FALSE);
  SetWindowPos(control, nullptr, -1, -1, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CInstallerDlg::WidenStatusLine() {
  HWND status = GetDlgItem(m_hWnd, IDC_STATUS);
  RECT rc;
  GetWindowRect(status, &rc);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
  SetWindowPos(status, nullptr, rc.left, rc.top, rc.right + 200 - rc.left, rc.bottom - rc.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CInstallerDlg::SetStatus(const char* text) {
  SetWindowTextW(GetDlgItem(m_hWnd, IDC_STATUS), sys::Wide(text).c_str());
}

void CInstallerDlg::EnableStart(bool enable) {
  EnableWindow(m_btnStart, enable);
  if (!enable) ui::RunOnUiThread(m_hWnd, [this] { KeepFocusInReach(); });
}

// The tooltip names what a press does now, as the picture does. LoadStrip carries itself to the
// UI thread; the tooltip is changed there too.
void CInstallerDlg::ShowStartPicture(UINT picture) {
  m_btnStart.LoadStrip(picture, m_fScale, m_fScale);
  const char* tip = StartTooltip(picture);
  ui::RunOnUiThread(m_hWnd, [this, tip] { m_btnStart.SetToolTipText(tip, TRUE); });
  InvalidateRect(m_btnStart, nullptr, TRUE);
}

// The strip exists from the start button on and goes only after the monitor has ended.
void CInstallerDlg::SetPercent(int percent) {
  if (m_pProgressStrip) m_pProgressStrip->SetPercent(percent);
}

void CInstallerDlg::EndWithResult(int result) {
  ui::RunOnUiThread(m_hWnd, [this, result] { EndDialog(result); });
}

bool CInstallerDlg::OnCommand(int id, int code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_CLOSE: OnCloseButton(); return true;
      case IDC_MINIMIZE: OnMinimize(); return true;
      case IDC_AGREE: OnAgreementToggle(); return true;
      case IDC_CHANGE_PATH: OnChangePath(); return true;
    }
  }
  return CSkinDialog::OnCommand(id, code, control);
}

void CInstallerDlg::OnCloseButton() {
  // The monitor winds down while the job stops; the window's end waits for both.
  m_nState = StateHalted;
  m_job.Stop();  // ends the job thread; the parts stay, for the next run to resume
  EndDialog(IDCANCEL);
}

void CInstallerDlg::OnMinimize() { ShowWindow(m_hWnd, SW_MINIMIZE); }

void CInstallerDlg::OnAgreementToggle() {
  // Whatever message reaches it: once the installation runs, halting the window would halt
  // the monitor for good, and the new picture would bring the parked box back into view.
  if (!BeforeInstallation()) return;
  if (m_bAgreed) {
    m_bAgreed = 0;
    m_btnAgree.LoadStrip(IDB_AGREE_UNCHECKED, m_fScale, m_fScale);
    m_btnStart.LoadStrip(IDB_START_DISABLED, m_fScale, m_fScale);
    m_nState = StateHalted;
  } else {
    m_bAgreed = 1;
    m_btnAgree.LoadStrip(IDB_AGREE_CHECKED, m_fScale, m_fScale);
    m_btnStart.LoadStrip(IDB_START, m_fScale, m_fScale);
    m_nState = StateReady;
  }
  InvalidateRect(m_btnAgree, nullptr, TRUE);
}

void CInstallerDlg::OnChangePath() {
  if (!BeforeInstallation()) return;
  // Owned by this window, the chooser is modal to it: start cannot be pressed meanwhile.
  ChooseInstallFolder(m_hWnd, m_strInstallPath);
  PushInstallPath();
}

void CInstallerDlg::OnClose() {
  m_job.Stop();
  m_nState = StateHalted;
}

bool CInstallerDlg::OnSysCommand(WPARAM command) {
  if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
  CAboutBox about;
  about.DoModal(m_hWnd);
  return true;
}

LRESULT CInstallerDlg::OnCtlColor(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT brush = CSkinDialog::WindowProc(msg, wParam, lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  switch (GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) {
    case IDC_STATUS:
    case IDC_INSTALL_PATH:
      SetBkColor(dc, kStatusBack);
      return reinterpret_cast<LRESULT>(m_brushStatus);
    case IDC_LINK_FULL_PACKAGE:
      SetBkColor(dc, kLinkBack);
      SetTextColor(dc, kLinkText);
      return reinterpret_cast<LRESULT>(m_brushLink);
    default:
      return brush;
  }
}

void CInstallerDlg::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(m_hWnd, &client);
  const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(m_hWnd, &ps);
}

LRESULT CInstallerDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SYSCOMMAND:
      if (OnSysCommand(wParam)) return 0;
      break;
    case WM_PAINT:
      if (IsIconic(m_hWnd)) {
        OnPaint();
        return 0;
      }
      if (!g_firstPaintDone) {
        g_firstPaintDone = true;
        HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        SetCursor(previous);
      }
      break;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(m_hIcon);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      return OnCtlColor(msg, wParam, lParam);
    case WM_CLOSE:
      OnClose();
      break;  // the default handling ends the dialog with IDCANCEL
    case WM_ACTIVATE: {
      if (LOWORD(wParam) == WA_INACTIVE) OnActivate(wParam);
      const LRESULT result = CSkinDialog::WindowProc(msg, wParam, lParam);
      if (LOWORD(wParam) != WA_INACTIVE) OnActivate(wParam);
      return result;
    }
  }
  return CSkinDialog::WindowProc(msg, wParam, lParam);
}

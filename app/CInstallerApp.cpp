#include "app/CInstallerApp.h"

#include "app/StartUp.h"
#include "ui/Window.h"

#if __has_include("installer/CInstallerDlg.h") && __has_include("skin/CSkinDialog.h")
#include "installer/CInstallerDlg.h"
#define HAVE_INSTALLER_DIALOG 1
#endif

namespace {
const char kInstanceMutexName[] = "OrvakGameInstaller";
const char kSecondCopyMessage[] = "对不起,只能运行一个安装实例！";
const char kStartUpPrompt[] = "青枫游戏大厅正在运行，是否要重新安装?";
}  // namespace

// No application name: message boxes take the program's file name without extension, which
// is the window layer's default title.
CInstallerApp::CInstallerApp() = default;

CInstallerApp::~CInstallerApp() = default;

bool CInstallerApp::AnotherCopyRuns() {
  // What guards is the mutex's existence: the handle stays open until the process ends and is
  // never closed here. No handle at all: go on as the only copy.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kInstanceMutexName);
  return mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

BOOL CInstallerApp::InitInstance() {
  // The installer hosts no ActiveX controls, so there is no control container to enable.
  if (AnotherCopyRuns()) {
    ui::MessageBoxApp(kSecondCopyMessage, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (!ConfirmReinstall(kStartUpPrompt)) return FALSE;
  RunInstallerDialog();
  return FALSE;
}

void CInstallerApp::RunInstallerDialog() {
#ifdef HAVE_INSTALLER_DIALOG
  CInstallerDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
#endif
}

#include "app/CInstallerApp.h"

#include <objbase.h>

#include "settings/StartUp.h"
#include "installer/CInstallerDlg.h"
#include "ui/Window.h"

namespace {
const wchar_t kInstanceMutexName[] = L"OrvakGameInstaller";
const char kSecondCopyMessage[] = "对不起,只能运行一个安装实例！";
const char kStartUpPrompt[] = "青枫游戏大厅正在运行，是否要重新安装?";
}  // namespace

// No application name: message boxes take the program's file name without extension, which
// is the window layer's default title.
CInstallerApp::CInstallerApp() = default;

CInstallerApp::~CInstallerApp() = default;

bool CInstallerApp::AnotherCopyRuns() {
  // What guards is the mutex's existence: the running copy's handle stays open until its
  // process ends. A refused copy closes its own handle at once, before its message box, so
  // that a box left open keeps the mutex from no later start once the running copy has ended.
  // No handle at all: go on as the only copy.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  if (mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return false;
  CloseHandle(mutex);
  return true;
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
  // The UI thread is a COM apartment before the dialog exists: the image decoder behind GDI+
  // and the shell's folder chooser both need one (without it, Wine's PNG decoding waits about
  // ten seconds for a COM service before it gives up).
  HRESULT com = CoInitialize(nullptr);
  {
    CInstallerDlg dialog;  // no parent window
    m_pMainWnd = &dialog;
    dialog.DoModal();      // its result is not looked at
    m_pMainWnd = nullptr;
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

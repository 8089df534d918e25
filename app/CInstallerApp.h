// The application object: all of its work is InitInstance, which guards against a second
// copy, asks about a running client and runs the installer dialog. It always returns FALSE,
// so the process ends when the dialog ends, with no message loop of its own.
#pragma once
#include <windows.h>

namespace ui {
class Window;
}

class CInstallerApp {
 public:
  CInstallerApp();
  virtual ~CInstallerApp();
  CInstallerApp(const CInstallerApp&) = delete;
  CInstallerApp& operator=(const CInstallerApp&) = delete;

  virtual BOOL InitInstance();

  // The installer dialog while it runs.
  ui::Window* m_pMainWnd = nullptr;

 private:
  // True when another copy already holds the instance mutex; this copy's handle is then closed.
  static bool AnotherCopyRuns();
  void RunInstallerDialog();
};

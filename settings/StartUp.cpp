/*
 * Gates installation on a running client's window and the user's answer.
 */
#include "settings/StartUp.h"

#include <windows.h>

#include "settings/InstallSettings.h"
#include "ui/Window.h"

bool ConfirmReinstall(const char* prompt) {
  HWND client = FindRunningClient();
  if (!client) return true;
  if (ui::MessageBoxApp(prompt, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    // Posted rather than sent, so a hung client cannot block this thread.
    PostMessageA(client, WM_CLOSE, 0, 0);
    return true;
  }
  PostMessageA(client, WM_SHOWWINDOW, TRUE, 0);
  return false;
}

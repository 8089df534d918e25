#include "app/SystemLibraries.h"

#include <windows.h>

#include "skin/GdiplusLibrary.h"
#include "sys/TrustLibrariesWin32.h"
#include "sys/WinHttpWin32.h"
#include "ui/CommonControls.h"
#include "ui/Window.h"

namespace {

const char kMissingLibrary[] = "无法加载系统组件 %s，安装程序无法运行。请修复或重新安装 Windows 组件后重试。";
const char kMissingFunction[] = "系统组件 %s 缺少函数 %s，安装程序无法运行。请更新或修复 Windows 后重试。";

// The first library that was incomplete; null while none was.
const char* g_missingLibrary = nullptr;
const char* g_missingFunction = nullptr;

bool Check(const sys::SystemLibrary& library) {
  if (library.Complete()) return true;
  g_missingLibrary = library.Name();
  g_missingFunction = library.MissingFunction();
  return false;
}

}  // namespace

bool LoadSystemLibraries() {
  // WinHTTP only tells the proxy settings: without it the downloads go direct, so its absence
  // does not stop the program.
  sys::LoadWinHttp();
  // WinInet is loaded by the notification request that uses it (download/NotifyUrlWin32.cpp).
  return Check(LoadGdiplus()) && Check(ui::LoadCommonControls()) &&
         Check(sys::LoadTrustHelpers()) && Check(sys::LoadWinTrust()) && Check(sys::LoadCrypt32());
}

void ReportMissingSystemLibrary() {
  if (!g_missingLibrary) return;
  char text[512];
  if (g_missingFunction) {
    wsprintfA(text, kMissingFunction, g_missingLibrary, g_missingFunction);
  } else {
    wsprintfA(text, kMissingLibrary, g_missingLibrary);
  }
  ui::MessageBoxApp(text, MB_OK | MB_ICONERROR);
}

// Sample game-hall client. The package installer writes this one image twice, as
// OrvakGame.exe and as DeroDuviZev.exe; it takes its name from its own file name, records its
// start (SampleLog.h: command line and working folder) and shows a window of class
// "<name>Window" that tells where it runs from, until it is closed.
#include <windows.h>

#include "tools/samples/SampleLog.h"

namespace {

char g_name[64] = "OrvakGame";
wchar_t g_folder[32768] = L"";
HFONT g_font = nullptr;

// The file name of this program without folder and extension.
void TakeNameFromModule() {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  const char* start = path;
  for (const char* p = path; *p; p = CharNextA(p))
    if (*p == '\\') start = p + 1;
  lstrcpynA(g_name, start, sizeof g_name);
  for (char* p = g_name; *p; p = CharNextA(p))
    if (*p == '.') { *p = '\0'; break; }
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH back = CreateSolidBrush(RGB(242, 245, 248));
  FillRect(dc, &client, back);
  DeleteObject(back);
  HGDIOBJ oldFont = SelectObject(dc, g_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(20, 60, 120));
  const wchar_t* title = lstrcmpiA(g_name, "OrvakGame") == 0 ? L"青枫棋牌大厅（示例客户端）"
                                                              : L"配套程序（示例）";
  TextOutW(dc, 16, 16, title, lstrlenW(title));
  SetTextColor(dc, RGB(40, 40, 40));
  TextOutA(dc, 16, 48, g_name, lstrlenA(g_name));
  const wchar_t* label = L"工作目录：";
  TextOutW(dc, 16, 76, label, lstrlenW(label));
  RECT folder = {16, 100, client.right - 16, client.bottom - 8};
  DrawTextW(dc, g_folder, -1, &folder, DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(window, &ps);
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: Paint(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  TakeNameFromModule();
  GetCurrentDirectoryW(32768, g_folder);
  samples::LogStart(g_name);

  char className[96];
  lstrcpyA(className, g_name);
  lstrcatA(className, "Window");
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  g_font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");

  bool client = lstrcmpiA(g_name, "OrvakGame") == 0;
  HWND window = CreateWindowExA(0, className, g_name, WS_OVERLAPPEDWINDOW,
                                client ? 40 : 560, 40, 480, 200, nullptr, nullptr, instance,
                                nullptr);
  if (!window) return 1;
  ShowWindow(window, show == SW_HIDE ? SW_SHOW : show);
  UpdateWindow(window);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  DeleteObject(g_font);
  return 0;
}

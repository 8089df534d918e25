// A stand-in for another program's window: top-level windows of the given classes that write
// the messages posted to them to a log file, one line each, so a test can see what the
// program under test sent. The log starts with one "ready" line per window.
#include "tests/gui/driver/Commands.h"
#include "tests/gui/driver/Messages.h"
#include "tests/gui/driver/Text.h"

namespace guidriver {

namespace {

// Opened by CommandTestWindow before the first window exists, then written through Log. The
// command closes it after the "exit" line.
HANDLE g_log = INVALID_HANDLE_VALUE;
bool g_keepOpen = false;
// Counts the created windows that are not yet destroyed. With two windows, the first WM_DESTROY
// brings it from 2 to 1 and the second to 0, which ends the message loop.
int g_openWindows = 0;

// Text and newline go out in a single write, and the flush pushes the line to disk before the
// program carries on.
void Log(const std::string& line) {
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(g_log, text.data(), (DWORD)text.size(), &written, nullptr);
  FlushFileBuffers(g_log);
}

LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Returning here keeps DefWindowProcW from destroying the window. A posted WM_CLOSE is still
      // logged, because the message loop writes the line before dispatching it.
      if (g_keepOpen) return 0;
      break;
    case WM_DESTROY:
      if (--g_openWindows == 0) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Messages that would flood the log or that a test did not post itself. From 0xC000 up lie the
// numbers handed out by RegisterWindowMessage; the WM_USER and WM_APP ranges below are still
// logged. What is filtered here is still dispatched.
bool Noisy(UINT message) {
  return message == WM_PAINT || message == WM_TIMER || message == WM_MOUSEMOVE ||
         message == WM_NCMOUSEMOVE || message >= 0xC000;
}

}  // namespace

int CommandTestWindow(const Arguments& args) {
  const std::vector<std::string>& classes = args.Positional();
  std::string logPath = args.Option("log");
  if (classes.empty() || logPath.empty()) return 2;
  // The share flags let a test read the log while this process holds it open; CREATE_ALWAYS drops
  // the lines of an earlier run.
  g_log = CreateFileW(Widen(logPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_log == INVALID_HANDLE_VALUE) {
    PrintError("cannot write " + logPath);
    return 1;
  }
  g_keepOpen = args.HasOption("keep-open");
  std::wstring title = Widen(args.Option("title", "guidriver test window"));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  std::vector<std::pair<HWND, std::string>> windows;
  int offset = 0;
  for (const std::string& className : classes) {
    std::wstring wideClass = Widen(className);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = TestWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = wideClass.c_str();
    // The result is not needed: when a class is named twice, the second registration fails, but
    // the class exists and the next call creates another window of it.
    RegisterClassW(&windowClass);
    HWND hwnd = CreateWindowExW(0, wideClass.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW,
                                40 + offset, 40 + offset, 240, 120, nullptr, nullptr, instance,
                                nullptr);
    if (!hwnd) {
      PrintError("cannot create a window of class " + className);
      return 1;
    }
    // Windows are staggered so that they do not cover each other fully: 40, 70, 100 and so on,
    // both across and down.
    offset += 30;
    ++g_openWindows;
    // Shown without activation, so the foreground stays with whatever program has it.
    if (!args.HasOption("hidden")) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    windows.emplace_back(hwnd, className);
  }
  // Messages sent while creating and showing are not logged: only what arrives afterwards.
  for (const auto& window : windows) Log("ready " + window.second + " " + Hex((ULONG_PTR)window.first));

  // A timer without a window gets its id from the system, and its WM_TIMER arrives with a null
  // hwnd. It bounds the life of the process, to ten minutes by default, should nobody close the
  // windows.
  UINT_PTR lifetime = SetTimer(nullptr, 0, (UINT)args.Number("timeout", 600000), nullptr);
  MSG msg;
  // Zero means WM_QUIT and a negative value an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == WM_TIMER && msg.wParam == lifetime) break;
    for (const auto& window : windows) {
      // Only posted messages pass through this loop. Sent ones go straight to TestWindowProc and
      // leave no line.
      if (msg.hwnd == window.first && !Noisy(msg.message)) {
        Log("posted " + window.second + " " + MessageName(msg.message) + " " +
            std::to_string((unsigned long long)msg.wParam) + " " +
            std::to_string((long long)msg.lParam));
      }
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  Log("exit");
  CloseHandle(g_log);
  return 0;
}

}  // namespace guidriver

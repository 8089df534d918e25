#include "ControlsHost.h"

#include "ControlsTestIds.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "sys/WideWin32.h"
#include "ui/CommonControls.h"

namespace controls_test {
namespace {

// The tooltips come from the common controls, which the program loads at start-up from the
// system folder (it does not import them); the test program does the same before any test.
class CommonControlsEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(ui::LoadCommonControls().Complete()); }
};
testing::Environment* const g_commonControls =
    testing::AddGlobalTestEnvironment(new CommonControlsEnvironment);

}  // namespace

HostDialog::HostDialog() : ui::Dialog(IDD_CONTROLS_HOST) {}

HostDialog::~HostDialog() {
  if (m_hWnd) DestroyWindow(m_hWnd);
  PumpPending();
}

bool HostDialog::Open() {
  if (!Create(nullptr)) return false;
  SetWindowPos(m_hWnd, HWND_TOP, 120, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  SetForegroundWindow(m_hWnd);
  return PumpUntil([&] { return IsWindowVisible(m_hWnd) && GetForegroundWindow() == m_hWnd; });
}

bool HostDialog::OnCommand(int id, int code, HWND control) {
  if (code == BN_CLICKED && control) {
    ++clicks;
    return true;
  }
  return ui::Dialog::OnCommand(id, code, control);
}

// The dialog whose manager sees the pumped messages; none unless a test asks.
HWND g_keyDialog = nullptr;

void RouteKeysThrough(HWND dialog) { g_keyDialog = dialog; }

void PumpPending() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (ui::PreTranslateChain(&msg)) continue;
    if (g_keyDialog && IsDialogMessageA(g_keyDialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    PumpPending();
    if (done()) return true;
    if (GetTickCount() - start > limitMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

bool RunUnixProgram(const std::string& commandLine) {
  // Wine never signals the handle of a Unix process it starts, so the program is run by a
  // shell that leaves a marker file when it is done.
  static int runs = 0;
  const std::string marker = "/tmp/controls-test-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(++runs);
  std::string windowsMarker = "Z:" + marker;
  for (char& c : windowsMarker) c = c == '/' ? '\\' : c;
  std::string line = "/bin/sh -c \"" + commandLine + "; : > " + marker + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const bool ended = PumpUntil(
      [&] { return GetFileAttributesA(windowsMarker.c_str()) != INVALID_FILE_ATTRIBUTES; });
  DeleteFileA(windowsMarker.c_str());
  return ended;
}

bool Xdo(const std::string& arguments) { return RunUnixProgram("/usr/bin/xdotool " + arguments); }

bool MovePointerTo(HWND hwnd, int x, int y) {
  POINT point = {x, y};
  ClientToScreen(hwnd, &point);
  return Xdo("mousemove " + std::to_string(point.x) + " " + std::to_string(point.y));
}

COLORREF WindowPixel(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return colour;
}

std::string SaveScreenshot(HWND hwnd, const std::string& name) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  const std::string folder = CONTROLS_ARTIFACTS;
  RunUnixProgram("/bin/mkdir -p " + folder);
  const std::string path = folder + "/" + name + ".png";
  RunUnixProgram("/usr/bin/import -window root -crop " + std::to_string(rect.right - rect.left) +
                 "x" + std::to_string(rect.bottom - rect.top) + "+" + std::to_string(rect.left) +
                 "+" + std::to_string(rect.top) + " +repage " + path);
  return path;
}

namespace {

// A 32-bit top-down surface of the given size selected into a memory DC.
struct Surface {
  Surface(int width, int height) : width(width), height(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                              nullptr, 0);
    dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    previous = SelectObject(dc, bitmap);
  }
  ~Surface() {
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  std::vector<unsigned> Pixels() {
    GdiFlush();
    std::vector<unsigned> rows(bits, bits + width * height);
    for (unsigned& pixel : rows) pixel &= 0xFFFFFF;
    return rows;
  }
  int width, height;
  unsigned* bits = nullptr;
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ previous;
};

}  // namespace

std::vector<unsigned> WindowPixels(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  Surface surface(client.right, client.bottom);
  HDC dc = GetDC(hwnd);
  BitBlt(surface.dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDC(hwnd, dc);
  return surface.Pixels();
}

std::vector<unsigned> PrintClient(HWND hwnd, int width, int height, unsigned background) {
  Surface surface(width, height);
  for (int i = 0; i < width * height; ++i) surface.bits[i] = background;
  SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.dc), PRF_CLIENT);
  return surface.Pixels();
}

std::string WindowText(HWND hwnd) {
  std::vector<wchar_t> text(GetWindowTextLengthW(hwnd) + 1);
  GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  return sys::Utf8(text.data());
}

namespace {

// The watcher thread reads texts of windows that belong to the UI thread. GetWindowText would
// send WM_GETTEXT and wait for that thread, which may itself be waiting (for the watcher to
// stop, say); the window manager's own copy of the text needs no message.
std::string StoredText(HWND hwnd) {
  wchar_t wide[1024] = L"";
  const int length = InternalGetWindowText(hwnd, wide, 1024);
  return sys::Utf8(wide, length);
}

struct BoxSearch {
  std::string caption;
  HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
  BoxSearch& search = *reinterpret_cast<BoxSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char className[32] = "";
  GetClassNameA(hwnd, className, sizeof(className));
  if (pid == GetCurrentProcessId() && strcmp(className, "#32770") == 0 && IsWindowVisible(hwnd) &&
      StoredText(hwnd) == search.caption) {
    search.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The message text of a box: its static control that is not the icon.
BOOL CALLBACK FindBoxText(HWND hwnd, LPARAM param) {
  char className[32] = "";
  GetClassNameA(hwnd, className, sizeof(className));
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  if (_stricmp(className, "Static") == 0 && (style & SS_TYPEMASK) != SS_ICON &&
      !StoredText(hwnd).empty()) {
    *reinterpret_cast<std::string*>(param) = StoredText(hwnd);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

MessageBoxWatcher::MessageBoxWatcher() : m_caption(ui::AppTitle()) {
  InitializeCriticalSection(&m_lock);
  m_thread = std::thread([this] { Run(); });
}

MessageBoxWatcher::~MessageBoxWatcher() {
  m_stop = true;
  m_thread.join();
  DeleteCriticalSection(&m_lock);
}

void MessageBoxWatcher::Run() {
  while (!m_stop) {
    BoxSearch search;
    search.caption = m_caption;
    EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      std::string text;
      EnumChildWindows(search.found, &FindBoxText, reinterpret_cast<LPARAM>(&text));
      const std::string caption = StoredText(search.found);
      EnterCriticalSection(&m_lock);
      m_texts.push_back(text);
      m_captions.push_back(caption);
      LeaveCriticalSection(&m_lock);
      HWND ok = GetDlgItem(search.found, IDOK);
      if (ok) {
        PostMessageA(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(ok));
      } else {
        PostMessageA(search.found, WM_CLOSE, 0, 0);
      }
      // Wait for that box to go before looking for the next one.
      while (!m_stop && IsWindow(search.found) && IsWindowVisible(search.found)) Sleep(10);
    }
    Sleep(10);
  }
}

std::vector<std::string> MessageBoxWatcher::Texts() {
  EnterCriticalSection(&m_lock);
  std::vector<std::string> copy = m_texts;
  LeaveCriticalSection(&m_lock);
  return copy;
}

std::vector<std::string> MessageBoxWatcher::Captions() {
  EnterCriticalSection(&m_lock);
  std::vector<std::string> copy = m_captions;
  LeaveCriticalSection(&m_lock);
  return copy;
}

size_t MessageBoxWatcher::Count() { return Texts().size(); }

// The text of tool 1 of a tooltip, as the control that owns the tool set it.
std::string ToolText(HWND tip, HWND owner) {
  wchar_t text[256] = L"";
  TOOLINFOW info = {};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.hwnd = owner;
  info.uId = 1;
  info.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
  return sys::Utf8(text);
}

// A child window's rectangle in its parent's client coordinates.
RECT RectIn(HWND parent, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace controls_test

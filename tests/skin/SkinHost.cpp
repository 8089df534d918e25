// Test host: the skinned dialog on the installer's template 102 and picture 129, with the real
// picture buttons and links, over a backdrop window of a known colour. It writes what a screen
// check needs to a report file and ends when a file named like the report plus ".quit" appears.
//
// Usage: skin_host.exe REPORT [caret]
//   REPORT gets lines "ready dialog=L,T,R,B fake=L,T,R,B", one "child=L,T,R,B" per visible
//   control, "moved dialog=... fake=..." after each later move, and in caret mode
//   "ended result=N" with the dialog's result last, and in caret mode
//   "caret=X,Y,H" (screen coordinates of the caret's top and its height), and "strip=L,T,R,B"
//   for a progress strip (template 130) at the placeholder's corner, 200 pixels wide.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "res/resource.h"
#include "skin/CHoverButton.h"
#include "skin/CLinkLabel.h"
#include "skin/CSkinDialog.h"
#include "skin/GdiplusLibrary.h"
#include "ui/CommonControls.h"

namespace {

const COLORREF kBackdrop = RGB(40, 120, 200);
const UINT kReadyMessage = WM_APP + 20;
const UINT_PTR kQuitTimer = 1;
const int kCaretEditId = 3000;

std::string g_report;

// One line, written whole with its end: the test takes only lines that have their end.
void Report(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0 || length >= static_cast<int>(sizeof line) - 1) return;
  line[length] = '\n';
  FILE* file = std::fopen(g_report.c_str(), "a");
  if (!file) return;
  std::fwrite(line, 1, static_cast<size_t>(length) + 1, file);
  std::fclose(file);
}

std::string RectText(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  char text[64];
  std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return text;
}

HWND MakeBackdrop() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = CreateSolidBrush(kBackdrop);
  wc.lpszClassName = "SkinHostBackdrop";
  RegisterClassA(&wc);
  HWND backdrop = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, wc.hInstance, nullptr);
  UpdateWindow(backdrop);
  return backdrop;
}

class HostDialog : public CSkinDialog {
 public:
  explicit HostDialog(bool caret)
      : CSkinDialog(IDD_INSTALLER, IDR_BACKGROUND, RT_BACKGROUND_TYPE, nullptr, nullptr),
        m_caret(caret) {}

 protected:
  void DoDataExchange() override {
    BindControl(IDC_LINK_SITE, m_linkSite);
    BindControl(IDC_LINK_FULL_PACKAGE, m_linkFullPackage);
    BindControl(IDC_MINIMIZE, m_btnMinimize);
    BindControl(IDC_CLOSE, m_btnClose);
    BindControl(IDC_START, m_btnStart);
    BindControl(IDC_AGREE, m_btnAgree);
    BindControl(IDC_CHANGE_PATH, m_btnChangePath);
  }

  BOOL OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    RECT window;
    GetWindowRect(m_hWnd, &window);
    UINT width = 0, height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(m_pBackground, &width);
    Gdiplus::DllExports::GdipGetImageHeight(m_pBackground, &height);
    float scale = 1.0f;
    if (width && height) {
      const float sx = static_cast<float>(window.right - window.left) / width;
      const float sy = static_cast<float>(window.bottom - window.top) / height;
      scale = sx > sy ? sx : sy;
    }
    struct {
      CHoverButton& button;
      UINT picture;
      const char* tip;
    } buttons[] = {{m_btnMinimize, IDB_MINIMIZE, "最小化"},
                   {m_btnClose, IDB_CLOSE, "关闭"},
                   {m_btnStart, IDB_START, "开始安装"},
                   {m_btnAgree, IDB_AGREE_CHECKED, "同意"},
                   {m_btnChangePath, IDB_CHANGE_PATH, "浏览"}};
    for (auto& entry : buttons) {
      entry.button.LoadStrip(entry.picture, scale, scale);
      entry.button.SetToolTipText(entry.tip, TRUE);
    }
    m_linkSite.SetUrl("http://localhost/");
    m_linkFullPackage.SetUrl("http://localhost/download/OrvakQPSetup.exe");
    SetItemText(IDC_INSTALL_PATH, "C:\\Program Files\\OrvakGame");
    // The progress strip's place, then the strip itself: a child panel created after the
    // subclassing, drawn in every composition all the same (with its picture child).
    HWND place = GetDlgItem(m_hWnd, IDC_PROGRESS_PLACE);
    RECT strip;
    GetWindowRect(place, &strip);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&strip), 2);
    SetWindowPos(place, nullptr, -10, -10, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_strip.Create(m_hWnd)) {
      SetWindowPos(m_strip, nullptr, strip.left, strip.top, kStripWidth, 7,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ShowWindow(m_strip, SW_SHOW);
    }
    if (!m_caret) return TRUE;
    // An edit box over the lower panel, holding the caret.
    HWND edit = CreateWindowExA(0, "EDIT", "D:\\Games", WS_CHILD | WS_VISIBLE | WS_BORDER, 280,
                                316, 150, 22, m_hWnd, reinterpret_cast<HMENU>(kCaretEditId),
                                GetModuleHandleA(nullptr), nullptr);
    SendMessageA(edit, WM_SETFONT, SendMessageA(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 3, 3);
    return FALSE;  // the focus is set
  }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_PAINT:
        // The fade thread's last step: the companion now shows at full opacity.
        if (InSendMessage() && m_nAlpha == 255 && !m_bReady) PostMessageA(m_hWnd, kReadyMessage, 0, 0);
        break;
      case kReadyMessage:
        OnReady();
        return 0;
      case WM_TIMER:
        if (wParam == kQuitTimer &&
            GetFileAttributesA((g_report + ".quit").c_str()) != INVALID_FILE_ATTRIBUTES) {
          KillTimer(m_hWnd, kQuitTimer);
          EndDialog(IDOK);
        }
        return 0;
      case WM_MOVE: {
        const LRESULT result = CSkinDialog::WindowProc(msg, wParam, lParam);
        if (m_bReady) {
          Report("moved dialog=%s fake=%s", RectText(m_hWnd).c_str(), RectText(m_hFakeWnd).c_str());
        }
        return result;
      }
    }
    return CSkinDialog::WindowProc(msg, wParam, lParam);
  }

 private:
  void OnReady() {
    m_bReady = true;
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (IsWindowVisible(child)) Report("child=%s", RectText(child).c_str());
    }
    if (m_caret) {
      POINT caret;
      GetCaretPos(&caret);
      HWND edit = GetDlgItem(m_hWnd, kCaretEditId);
      ClientToScreen(edit, &caret);
      GUITHREADINFO info = {};
      info.cbSize = sizeof info;
      GetGUIThreadInfo(GetCurrentThreadId(), &info);
      Report("caret=%ld,%ld,%ld", caret.x, caret.y, info.rcCaret.bottom - info.rcCaret.top);
    }
    Report("strip=%s", RectText(m_strip).c_str());
    Report("ready dialog=%s fake=%s", RectText(m_hWnd).c_str(), RectText(m_hFakeWnd).c_str());
    SetTimer(m_hWnd, kQuitTimer, 100, nullptr);
  }

  static const int kStripWidth = 200;
  bool m_caret;
  bool m_bReady = false;
  ui::Dialog m_strip{IDD_PROGRESS_STRIP};
  CLinkLabel m_linkSite, m_linkFullPackage;
  CHoverButton m_btnMinimize, m_btnClose, m_btnStart, m_btnAgree, m_btnChangePath;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_report = argv[1];
  const bool caret = argc > 2 && std::string(argv[2]) == "caret";
  if (!LoadGdiplus().Complete() || !ui::LoadCommonControls().Complete()) return 3;
  // COM first, as on any UI thread: without it Wine's PNG decoding stalls for seconds.
  CoInitialize(nullptr);
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 3;
  HWND backdrop = MakeBackdrop();
  INT_PTR result;
  {
    HostDialog dialog(caret);
    result = dialog.DoModal();
  }
  Report("ended result=%d", static_cast<int>(result));
  DestroyWindow(backdrop);
  Gdiplus::GdiplusShutdown(token);
  CoUninitialize();
  return result == IDOK || result == IDCANCEL ? 0 : 1;
}

#include "skin/CSkinDialog.h"

#include "skin/ResourcePicture.h"
#include "skin/ScaledPicture.h"
#include "ui/UiThread.h"

#include <cstring>

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,
                                            BLENDFUNCTION*, DWORD);
using GetGUIThreadInfoFn = BOOL(WINAPI*)(DWORD, GUITHREADINFO*);

// Looked up by name on the first initialisation of any skinned dialog, never reset.
SetLayeredWindowAttributesFn g_pfnSetLayeredWindowAttributes = nullptr;
UpdateLayeredWindowFn g_pfnUpdateLayeredWindow = nullptr;
GetGUIThreadInfoFn g_pfnGetGUIThreadInfo = nullptr;

const BYTE kDialogOpacity = 5;
const DWORD kFakeWndExStyle =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_WINDOWEDGE | WS_EX_TRANSPARENT;  // 0x08080120
const DWORD kFakeWndStyle = WS_POPUP | WS_VISIBLE;                            // 0x90000000
const int kFakeWndRaise = 32;  // the companion starts this far above the dialog
const int kFadeStep = 30;
const DWORD kFadeIntervalMs = 60;
// A window paints itself, frame and client, into a snapshot. Its children are printed one by
// one (PrintWindowTree) rather than through PRF_CHILDREN, which not every system honours (Wine
// ignores it), so a child panel shows its own controls everywhere.
const UINT kSnapshotFlags = PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND |
                            PRF_OWNED;
const UINT kGuiThreadInfoSize = 48;

// GetProcAddress gives a generic pointer; the detour through void* says the cast is meant.
template <typename Function>
void LookUp(HMODULE module, const char* name, Function* slot) {
  if (!*slot) *slot = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void LookUpLayeredFunctions() {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (!user32) return;
  LookUp(user32, "SetLayeredWindowAttributes", &g_pfnSetLayeredWindowAttributes);
  LookUp(user32, "UpdateLayeredWindow", &g_pfnUpdateLayeredWindow);
  LookUp(user32, "GetGUIThreadInfo", &g_pfnGetGUIThreadInfo);
}

// Paints window and its visible descendants into dc with the window's top-left corner at `at`
// (device coordinates); each descendant lands at its place, clipped to its parent's client area.
void PrintWindowTree(HDC dc, HWND window, POINT at) {
  int saved = SaveDC(dc);
  SetViewportOrgEx(dc, at.x, at.y, nullptr);
  SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), kSnapshotFlags);
  RestoreDC(dc, saved);

  HWND child = GetWindow(window, GW_CHILD);
  if (!child) return;
  RECT frame, client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  const int clientX = at.x + origin.x - frame.left, clientY = at.y + origin.y - frame.top;
  saved = SaveDC(dc);
  IntersectClipRect(dc, clientX, clientY, clientX + client.right, clientY + client.bottom);
  for (; child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT place;
    GetWindowRect(child, &place);
    PrintWindowTree(dc, child, POINT{at.x + place.left - frame.left, at.y + place.top - frame.top});
  }
  RestoreDC(dc, saved);
}

bool TriggersComposition(UINT msg) {
  return msg == WM_PAINT || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
         msg == WM_CAPTURECHANGED;
}

}  // namespace

CSkinDialog::CSkinDialog(UINT templateId, UINT pictureId, LPCSTR pictureType, HMODULE module,
                         HWND parent)
    : ui::Dialog(templateId, parent) {
  m_pBackground = LoadResourcePicture(pictureId, pictureType, module);
  char name[64];
  wsprintfA(name, "FakeWnd%X%X%X%d", GetTickCount(), GetCurrentProcessId(),
            GetCurrentThreadId(), static_cast<int>(templateId));
  m_strFakeClassName = name;
}

CSkinDialog::~CSkinDialog() {
  // A modeless dialog still open goes now, while this object can still handle its messages.
  if (m_hWnd) DestroyWindow(m_hWnd);
  StopFadeThread();
  // A window of the tree that outlived the dialog's window no longer tells this object.
  for (HWND hwnd : m_watched) ui::StopWatching(hwnd, this);
  SetBackground(nullptr);
}

void CSkinDialog::SetBackground(GpImage* picture) {
  m_scaledBackground.Forget();
  if (m_pBackground && m_pBackground != picture) GdipDisposeImage(m_pBackground);
  m_pBackground = picture;
}

BOOL CSkinDialog::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  LookUpLayeredFunctions();
  // No picture, or a system without layered windows: an ordinary dialog.
  if (!m_pBackground || !g_pfnSetLayeredWindowAttributes || !g_pfnUpdateLayeredWindow) {
    return TRUE;
  }
  SetWindowLongA(m_hWnd, GWL_EXSTYLE, GetWindowLongA(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  g_pfnSetLayeredWindowAttributes(m_hWnd, 0, kDialogOpacity, LWA_ALPHA);
  CreateFakeWnd();
  WatchTree(m_hWnd);
  return TRUE;
}

void CSkinDialog::CreateFakeWnd() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  DestroyFakeWnd();
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = m_strFakeClassName.c_str();
  RegisterClassExA(&wc);

  RECT rect;
  GetWindowRect(m_hWnd, &rect);
  // Created visible, it shows nothing until its first presentation.
  m_hFakeWnd = CreateWindowExA(kFakeWndExStyle, m_strFakeClassName.c_str(), nullptr,
                               kFakeWndStyle, rect.left, rect.top - kFakeWndRaise,
                               rect.right - rect.left, rect.bottom - rect.top, m_hWnd, nullptr,
                               instance, nullptr);
}

void CSkinDialog::DestroyFakeWnd() {
  if (!m_hFakeWnd) return;
  // Owned by the dialog, the companion may already be gone with it.
  if (IsWindow(m_hFakeWnd)) DestroyWindow(m_hFakeWnd);
  m_hFakeWnd = nullptr;
  UnregisterClassA(m_strFakeClassName.c_str(), GetModuleHandleA(nullptr));
}

void CSkinDialog::WatchTree(HWND hwnd) {
  // A window already watched by another skinned dialog belongs to this one from now on.
  ui::WatchMessages(hwnd, this);
  m_watched.push_back(hwnd);
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WatchTree(child);
  }
}

void CSkinDialog::AfterMessage(HWND, UINT msg) {
  if (TriggersComposition(msg)) ComposeFakeWnd();
}

bool CSkinDialog::ComposesFor(HWND hwnd) const { return ui::WatcherOf(hwnd) == this; }

void CSkinDialog::ComposeFakeWnd() {
  if (!m_hFakeWnd || !IsWindow(m_hFakeWnd) || m_bComposing) return;
  m_bComposing = TRUE;
  RECT rect;
  GetWindowRect(m_hFakeWnd, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(m_nAlpha.load() & 0xFF),
                         AC_SRC_ALPHA};

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP surface = CreateSurface(screen, width, height, &bits);
  if (surface) {
    // Starting from the kept stretch gives the same pixels as stretching the picture onto this
    // clear surface, at a fraction of the cost; it is kept per size and picture.
    const uint32_t* background = m_scaledBackground.Pixels(screen, m_pBackground, width, height);
    if (background) std::memcpy(bits, background, SurfaceBytes(width, height));
    HGDIOBJ previous = SelectObject(memory, surface);
    GpGraphics* target = nullptr;
    GdipCreateFromHDC(memory, &target);
    GdipSetSmoothingMode(target, SmoothingModeNone);
    // Top of the stacking order first, so where children overlap the lower one ends on top.
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      DrawChildWindow(target, screen, child);
    }
    DrawCaret(target);
    GdipDeleteGraphics(target);

    POINT destination = {rect.left, rect.top};
    SIZE size = {width, height};
    POINT source = {0, 0};
    g_pfnUpdateLayeredWindow(m_hFakeWnd, screen, &destination, &size, memory, &source, 0, &blend,
                             ULW_ALPHA);
    SelectObject(memory, previous);
    DeleteObject(surface);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  m_bComposing = FALSE;
}

void CSkinDialog::DrawChildWindow(GpGraphics* target, HDC screen, HWND child) {
  // A hidden child paints nothing into its snapshot; its rectangle is left to the background
  // instead of showing whatever a fresh bitmap holds.
  if (!IsWindow(child) || !IsWindowVisible(child)) return;
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;

  HDC memory = CreateCompatibleDC(screen);
  HBITMAP snapshot = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, snapshot);
  PrintWindowTree(memory, child, POINT{0, 0});
  SelectObject(memory, previous);
  // A bitmap made from a device-dependent bitmap has no alpha: the snapshot is opaque.
  GpBitmap* picture = nullptr;
  if (GdipCreateBitmapFromHBITMAP(snapshot, nullptr, &picture) == Ok) {
    GdipDrawImageI(target, picture, rect.left, rect.top);
    GdipDisposeImage(picture);
  }
  DeleteDC(memory);
  DeleteObject(snapshot);
}

void CSkinDialog::DrawCaret(GpGraphics* target) {
  if (!g_pfnGetGUIThreadInfo) return;
  GUITHREADINFO info = {};
  info.cbSize = kGuiThreadInfoSize;
  if (!g_pfnGetGUIThreadInfo(GetCurrentThreadId(), &info) || !info.hwndCaret) return;
  // Only a caret inside this dialog belongs in its picture.
  if (!IsWindow(info.hwndCaret) || (info.hwndCaret != m_hWnd && !IsChild(m_hWnd, info.hwndCaret)))
    return;
  POINT corner = {info.rcCaret.left, info.rcCaret.top};
  ClientToScreen(info.hwndCaret, &corner);
  ScreenToClient(m_hFakeWnd, &corner);
  const int height = info.rcCaret.bottom - info.rcCaret.top;
  GpPen* pen = nullptr;
  if (GdipCreatePen1(0xFF000000, 1.0f, UnitWorld, &pen) != Ok) return;
  GdipDrawLineI(target, pen, corner.x, corner.y, corner.x, corner.y + height);
  GdipDeletePen(pen);
}

LRESULT CSkinDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      OnLButtonDown(static_cast<UINT>(wParam), point);
      return 0;
    }
    case WM_ERASEBKGND:
      return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_MOVE:
      OnMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      return 0;
    default:
      return ui::Dialog::WindowProc(msg, wParam, lParam);
  }
}

void CSkinDialog::OnLButtonDown(UINT flags, POINT point) {
  // The system's move loop runs until the button is released.
  SendMessageA(m_hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
  DefaultProc(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

BOOL CSkinDialog::OnEraseBkgnd(HDC) { return TRUE; }

void CSkinDialog::OnMove(int x, int y) {
  DefaultProc(WM_MOVE, 0, MAKELPARAM(x, y));
  // Never activate the companion: the dialog keeps the keyboard.
  if (m_hFakeWnd) {
    SetWindowPos(m_hFakeWnd, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void CSkinDialog::OnSize(UINT type, int cx, int cy) {
  DefaultProc(WM_SIZE, type, MAKELPARAM(cx, cy));
  if (m_hFakeWnd) {
    SetWindowPos(m_hFakeWnd, HWND_TOP, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

void CSkinDialog::OnShowWindow(BOOL show, UINT status) {
  DefaultProc(WM_SHOWWINDOW, show, status);
  if (m_hFakeWnd) ShowWindow(m_hFakeWnd, show ? SW_SHOWNA : SW_HIDE);
  // The first show notification fades in, whatever its flag; later ones do not.
  if (!m_bFadeStarted) {
    m_bFadeStarted = TRUE;
    m_fadeThread = std::thread(&CSkinDialog::FadeInProc, this, m_hWnd);
  }
}

DWORD CSkinDialog::FadeInProc(CSkinDialog* dialog, HWND hwnd) {
  while (dialog->m_nAlpha < 255 && !dialog->m_bStopFade) {
    int alpha = dialog->m_nAlpha + kFadeStep;
    if (alpha > 255) alpha = 255;
    dialog->m_nAlpha = alpha;
    // Handled on the UI thread: the paint, and after it a composition at this level.
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    Sleep(kFadeIntervalMs);
  }
  dialog->m_bFadeDone = true;
  return 0;
}

void CSkinDialog::StopFadeThread() {
  if (!m_fadeThread.joinable()) return;
  m_bStopFade = true;
  // The fade thread may be sending a paint to this thread: keep handling sends until it ends.
  ui::PumpUntil([this] { return m_bFadeDone.load(); });
  m_fadeThread.join();
}

void CSkinDialog::PostNcDestroy() {
  // The dialog's windows stopped telling this object with their WM_NCDESTROY.
  m_watched.clear();
  DestroyFakeWnd();
  ui::Dialog::PostNcDestroy();
}

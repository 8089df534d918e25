#include "skin/CHoverButton.h"

#include <commctrl.h>

#include "sys/WideWin32.h"
#include "ui/UiThread.h"

namespace {

// Tooltips of the common controls need their window class registered once per process.
void RegisterToolTipClass() {
  static bool registered = false;
  if (registered) return;
  INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
  registered = InitCommonControlsEx(&init) != FALSE;
}

// The tool record in the size every version of the common controls accepts (the larger
// records of newer versions are refused by the older ones).
TOOLINFOW ToolRecord(HWND owner, const std::wstring& text) {
  TOOLINFOW info = {};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.hwnd = owner;
  info.uId = 1;
  info.lpszText = const_cast<wchar_t*>(text.c_str());
  return info;
}

}  // namespace

CHoverButton::~CHoverButton() {
  if (m_ToolTip && IsWindow(m_ToolTip)) DestroyWindow(m_ToolTip);
  m_ToolTip = nullptr;
  DeleteStrip();
}

void CHoverButton::DeleteStrip() {
  if (m_bmpStrip) DeleteObject(m_bmpStrip);
  m_bmpStrip = nullptr;
}

BOOL CHoverButton::LoadStrip(UINT id, float scaleX, float scaleY) {
  // The replacement runs on the button's own thread (at once when called there), so a paint
  // never sees a half-replaced strip.
  if (!m_hWnd || !ui::RunOnUiThread(m_hWnd, [&] { LoadStripHere(id, scaleX, scaleY); })) {
    LoadStripHere(id, scaleX, scaleY);
  }
  return TRUE;
}

void CHoverButton::LoadStripHere(UINT id, float scaleX, float scaleY) {
  DeleteStrip();
  m_bmpStrip = static_cast<HBITMAP>(LoadImageA(ui::ResourceModule(),
                                               MAKEINTRESOURCEA(id & 0xFFFF), IMAGE_BITMAP, 0,
                                               0, LR_LOADMAP3DCOLORS));
  BITMAP info = {};
  if (!m_bmpStrip || GetObjectA(m_bmpStrip, sizeof(info), &info) != sizeof(info)) {
    // An id that does not resolve leaves an empty button of no size.
    DeleteStrip();
    info.bmWidth = 0;
    info.bmHeight = 0;
  }
  m_nStripHeight = info.bmHeight;
  m_nStateWidth = CellWidth(info.bmWidth);
  m_nDrawWidth = ScaledLength(m_nStateWidth, scaleX);
  m_nDrawHeight = ScaledLength(info.bmHeight, scaleY);
  if (m_hWnd && !OutOfView()) {
    SetWindowPos(m_hWnd, HWND_TOP, 0, 0, m_nDrawWidth, m_nDrawHeight,
                 SWP_NOMOVE | SWP_NOOWNERZORDER);
  }
}

// A button its owner has parked out of view lies wholly left of or above its parent's client
// area (the installer parks controls at (-1, -1), 1 x 1). Growing to its new picture's size
// there would bring it back into view, so it keeps its size. The parent's width and height
// play no part: a minimised parent has none worth asking.
bool CHoverButton::OutOfView() const {
  if (!(GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD)) return false;
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  MapWindowPoints(nullptr, GetParent(m_hWnd), reinterpret_cast<POINT*>(&rc), 2);
  return rc.right <= 0 || rc.bottom <= 0;
}

void CHoverButton::EnsureToolTip() {
  if (m_ToolTip || !m_hWnd) return;
  RegisterToolTipClass();
  // A Unicode tooltip window: its text never passes through the ANSI code page.
  m_ToolTip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  // Silent until SetToolTipText activates it.
  if (m_ToolTip) SendMessageA(m_ToolTip, TTM_ACTIVATE, FALSE, 0);
}

void CHoverButton::SetToolTipText(const char* text, BOOL activate) {
  if (!text) return;
  EnsureToolTip();
  if (!m_ToolTip) return;
  const std::wstring wide = sys::Wide(text);
  TOOLINFOW info = ToolRecord(m_hWnd, wide);
  if (SendMessageA(m_ToolTip, TTM_GETTOOLCOUNT, 0, 0) == 0) {
    // The tool covers the client rectangle as it is now; later resizes do not move it.
    GetClientRect(m_hWnd, &info.rect);
    SendMessageW(m_ToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  SendMessageW(m_ToolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  SendMessageA(m_ToolTip, TTM_ACTIVATE, activate, 0);
}

BOOL CHoverButton::PreTranslateMessage(MSG* msg) {
  EnsureToolTip();
  if (m_ToolTip) SendMessageA(m_ToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
  return ui::Window::PreTranslateMessage(msg);
}

void CHoverButton::DrawItem(const DRAWITEMSTRUCT& item) {
  if (!m_bmpStrip) return;
  HDC memory = CreateCompatibleDC(item.hDC);
  if (!memory) return;
  HGDIOBJ previous = SelectObject(memory, m_bmpStrip);
  const int sourceX = CellSourceX((item.itemState & ODS_SELECTED) != 0, m_bHover != FALSE,
                                  m_nStateWidth);
  StretchBlt(item.hDC, 0, 0, m_nDrawWidth, m_nDrawHeight, memory, sourceX, 0, m_nStateWidth,
             m_nStripHeight, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
}

void CHoverButton::OnMouseMove(UINT, POINT) {
  if (m_bTracking) return;
  TRACKMOUSEEVENT request = {};
  request.cbSize = sizeof(request);
  request.dwFlags = TME_HOVER | TME_LEAVE;
  request.hwndTrack = m_hWnd;
  request.dwHoverTime = 1;
  // A failed request is repeated on the next move.
  m_bTracking = _TrackMouseEvent(&request);
}

LRESULT CHoverButton::OnMouseHover() {
  m_bHover = TRUE;
  InvalidateRect(m_hWnd, nullptr, TRUE);
  return 0;
}

LRESULT CHoverButton::OnMouseLeave() {
  m_bTracking = FALSE;
  m_bHover = FALSE;
  InvalidateRect(m_hWnd, nullptr, TRUE);
  return 0;
}

LRESULT CHoverButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      OnMouseMove(static_cast<UINT>(wParam), point);
      return DefaultProc(msg, wParam, lParam);
    }
    case WM_MOUSEHOVER:
      return OnMouseHover();
    case WM_MOUSELEAVE:
      return OnMouseLeave();
    default:
      return DefaultProc(msg, wParam, lParam);
  }
}

bool CHoverButton::OnReflect(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
  if (msg != WM_DRAWITEM) return false;
  DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
  *result = TRUE;
  return true;
}

void CHoverButton::PostNcDestroy() {
  // The tooltip is owned by the button's window and went with it.
  m_ToolTip = nullptr;
  m_bTracking = FALSE;
  m_bHover = FALSE;
}

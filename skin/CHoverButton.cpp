#include "skin/CHoverButton.h"

#include <commctrl.h>

#include "sys/WideWin32.h"
#include "ui/FocusCue.h"
#include "ui/UiThread.h"

namespace {
const int kFocusInset = 2;  // the frame's distance from the picture's edge
}  // namespace

CHoverButton::~CHoverButton() { DeleteStrip(); }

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
  if (m_ToolTip.GetSafeHwnd() || !m_hWnd) return;
  // Silent until SetToolTipText activates it.
  if (m_ToolTip.Create(m_hWnd)) m_ToolTip.Activate(false);
}

void CHoverButton::SetToolTipText(const char* text, BOOL activate) {
  if (!text) return;
  EnsureToolTip();
  m_ToolTip.SetText(text);
  m_ToolTip.Activate(activate != FALSE);
}

BOOL CHoverButton::PreTranslateMessage(MSG* msg) {
  EnsureToolTip();
  m_ToolTip.Relay(msg);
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
  // The picture alone does not tell a keyboard user where the focus is.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT) &&
      ui::FocusCueShown(m_hWnd)) {
    RECT cell = {0, 0, m_nDrawWidth, m_nDrawHeight};
    ui::DrawFocusCue(item.hDC, cell, kFocusInset);
  }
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
    case WM_UPDATEUISTATE: {
      // The focus frame appears or goes with the keyboard-cue state.
      const LRESULT result = DefaultProc(msg, wParam, lParam);
      InvalidateRect(m_hWnd, nullptr, TRUE);
      return result;
    }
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
  m_ToolTip.Forget();
  m_bTracking = FALSE;
  m_bHover = FALSE;
}

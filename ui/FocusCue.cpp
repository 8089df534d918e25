#include "ui/FocusCue.h"

namespace ui {

namespace {

// The cue state is also kept here, on the top-level window: not every system keeps the
// keyboard-cue state (Wine answers WM_QUERYUISTATE with 0 whatever was asked before).
const char kHiddenProperty[] = "ui.FocusCueHidden";

HWND TopLevelOf(HWND hwnd) { return GetAncestor(hwnd, GA_ROOT); }

// Both the system and the window's controls learn of the change; every control repaints, so
// a frame appears or goes wherever the focus is.
void ChangeFocusCue(HWND topLevel, bool hidden) {
  if (hidden)
    SetPropA(topLevel, kHiddenProperty, reinterpret_cast<HANDLE>(1));
  else
    RemovePropA(topLevel, kHiddenProperty);
  SendMessageA(topLevel, WM_CHANGEUISTATE, MAKEWPARAM(hidden ? UIS_SET : UIS_CLEAR, UISF_HIDEFOCUS),
               0);
  RedrawWindow(topLevel, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace

bool FocusCueShown(HWND hwnd) {
  if (SendMessageA(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) return false;
  const HWND top = TopLevelOf(hwnd);
  return !(top && GetPropA(top, kHiddenProperty));
}

void DrawFocusCue(HDC dc, RECT rect, int inset) {
  InflateRect(&rect, -inset, -inset);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  // The frame is drawn with XOR: text and background colours decide how it looks.
  COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
  DrawFocusRect(dc, &rect);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
}

void HideFocusCue(HWND topLevel) { ChangeFocusCue(topLevel, true); }

void ForgetFocusCue(HWND topLevel) { RemovePropA(topLevel, kHiddenProperty); }

void ShowFocusCueOnKeyboard(HWND topLevel, const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return;
  switch (msg.wParam) {
    case VK_TAB: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      if (GetPropA(topLevel, kHiddenProperty) ||
          (SendMessageA(topLevel, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS))
        ChangeFocusCue(topLevel, false);
      break;
  }
}

}  // namespace ui

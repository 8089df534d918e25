#include "ui/ToolTip.h"

#include <commctrl.h>

#include "sys/WideWin32.h"

namespace ui {
namespace {

// The tooltip's window class is registered once per process.
void RegisterToolTipClass() {
  static bool registered = false;
  if (registered) return;
  INITCOMMONCONTROLSEX init = {sizeof(init), ICC_WIN95_CLASSES};
  registered = InitCommonControlsEx(&init) != FALSE;
}

// The common controls break a tip's lines at spaces only, so a word wider than the limit (a
// long folder name) would run off the screen. Such text is broken into lines here: each line as
// long as fits, ended after its last backslash or space when it has one.
std::wstring BreakIntoLines(HWND tip, const std::wstring& text, int maxWidth) {
  HDC dc = GetDC(tip);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(tip, WM_GETFONT, 0, 0));
  HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  std::wstring lines;
  size_t start = 0;
  while (start < text.size()) {
    const int rest = static_cast<int>(text.size() - start);
    int fit = 0;
    SIZE extent;
    if (!GetTextExtentExPointW(dc, text.c_str() + start, rest, maxWidth, &fit, nullptr, &extent))
      fit = rest;
    if (fit >= rest) {
      lines += text.substr(start);
      break;
    }
    size_t length = fit > 0 ? static_cast<size_t>(fit) : 1;
    const size_t mark = text.find_last_of(L"\\ ", start + length - 1);
    if (mark != std::wstring::npos && mark >= start) length = mark + 1 - start;
    lines += text.substr(start, length) + L"\r\n";
    start += length;
  }
  SelectObject(dc, previous);
  ReleaseDC(tip, dc);
  return lines;
}

}  // namespace

ToolTip::~ToolTip() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

bool ToolTip::Create(HWND owner) {
  if (m_hWnd) return true;
  if (!owner) return false;
  RegisterToolTipClass();
  m_hOwner = owner;
  // A Unicode tooltip window: its text never passes through the ANSI code page.
  m_hWnd = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  return m_hWnd != nullptr;
}

void ToolTip::SetText(const char* text) {
  if (!m_hWnd) return;
  // The record in the size every version of the common controls accepts (the larger records
  // of newer versions are refused by the older ones).
  std::wstring wide = sys::Wide(text ? text : "");
  if (m_nMaxWidth > 0) wide = BreakIntoLines(m_hWnd, wide, m_nMaxWidth);
  TOOLINFOW info = {};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.hwnd = m_hOwner;
  info.uId = 1;
  info.lpszText = &wide[0];
  if (SendMessageW(m_hWnd, TTM_GETTOOLCOUNT, 0, 0) == 0) {
    GetClientRect(m_hOwner, &info.rect);
    SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  } else {
    SendMessageW(m_hWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

void ToolTip::SetToolRect(const RECT& rect) {
  if (!m_hWnd) return;
  TOOLINFOW info = {};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.hwnd = m_hOwner;
  info.uId = 1;
  info.rect = rect;
  SendMessageW(m_hWnd, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
}

void ToolTip::SetMaxWidth(int pixels) {
  m_nMaxWidth = pixels;
  if (m_hWnd) SendMessageW(m_hWnd, TTM_SETMAXTIPWIDTH, 0, pixels);
}

void ToolTip::Activate(bool active) {
  if (m_hWnd) SendMessageA(m_hWnd, TTM_ACTIVATE, active, 0);
}

void ToolTip::Relay(MSG* msg) {
  if (m_hWnd) SendMessageA(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

}  // namespace ui

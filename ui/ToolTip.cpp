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

void ToolTip::Activate(bool active) {
  if (m_hWnd) SendMessageA(m_hWnd, TTM_ACTIVATE, active, 0);
}

void ToolTip::Relay(MSG* msg) {
  if (m_hWnd) SendMessageA(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

}  // namespace ui

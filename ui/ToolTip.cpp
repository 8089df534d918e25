#include "ui/ToolTip.h"

#include <commctrl.h>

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
  m_hWnd = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
  return m_hWnd != nullptr;
}

void ToolTip::SetText(const char* text) {
  if (!m_hWnd) return;
  // The record in the size every version of the common controls accepts (the larger records
  // of newer versions are refused by the older ones).
  TOOLINFOA info = {};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = m_hOwner;
  info.uId = 1;
  info.lpszText = const_cast<char*>(text);
  if (SendMessageA(m_hWnd, TTM_GETTOOLCOUNT, 0, 0) == 0) {
    GetClientRect(m_hOwner, &info.rect);
    SendMessageA(m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
  } else {
    SendMessageA(m_hWnd, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
  }
}

void ToolTip::Activate(bool active) {
  if (m_hWnd) SendMessageA(m_hWnd, TTM_ACTIVATE, active, 0);
}

void ToolTip::Relay(MSG* msg) {
  if (m_hWnd) SendMessageA(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

}  // namespace ui

#include "ui/Window.h"

#include "ui/UiThread.h"

namespace ui {
namespace {

// The bound object of a window, and (after an unbind under someone else's subclass) the
// procedure that messages must still be forwarded to. Subclassed through the wide calls, every
// window stays a Unicode window, so its texts are never narrowed to the ANSI code page.
const char kObjectProp[] = "ui.Window";
const char kForwardProp[] = "ui.Forward";

Window* BoundObject(HWND hwnd) { return static_cast<Window*>(GetPropA(hwnd, kObjectProp)); }

WNDPROC CurrentProc(HWND hwnd) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
}

bool IsChildWindow(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

}  // namespace

Window::~Window() {
  if (m_hWnd) UnsubclassWindow();
}

bool Window::SubclassWindow(HWND hwnd) {
  if (!hwnd || m_hWnd || !IsWindow(hwnd) || BoundObject(hwnd)) return false;
  SetPropA(hwnd, kObjectProp, this);
  m_hWnd = hwnd;
  m_prevProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  PreSubclassWindow();
  return true;
}

HWND Window::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return nullptr;
  RemovePropA(hwnd, kObjectProp);
  if (CurrentProc(hwnd) == &SubclassProc) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
  } else {
    // Another procedure was put over ours (the skinned dialog does that to its whole tree):
    // it keeps calling SubclassProc, which must go on forwarding to what was before us.
    SetPropA(hwnd, kForwardProp, reinterpret_cast<HANDLE>(m_prevProc));
  }
  m_hWnd = nullptr;
  m_prevProc = nullptr;
  return hwnd;
}

Window* Window::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  // Properties are readable across processes; only our own windows hold our objects.
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId()) return nullptr;
  return BoundObject(hwnd);
}

BOOL Window::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT Window::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultProc(msg, wParam, lParam);
}

LRESULT Window::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_prevProc) return CallWindowProcW(m_prevProc, m_hWnd, msg, wParam, lParam);
  return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

bool Window::OnReflect(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

bool Window::ReflectToChild(HWND child, UINT msg, WPARAM wParam, LPARAM lParam,
                            LRESULT* result) {
  Window* object = child ? BoundObject(child) : nullptr;
  return object && object->OnReflect(msg, wParam, lParam, result);
}

LRESULT CALLBACK Window::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* self = BoundObject(hwnd);
  if (!self) {
    WNDPROC forward = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kForwardProp));
    if (!forward) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) RemovePropA(hwnd, kForwardProp);
    return CallWindowProcW(forward, hwnd, msg, wParam, lParam);
  }
  LRESULT result = 0;
  if (HandleRunMessage(msg, wParam, lParam, &result)) return result;
  if (msg != WM_NCDESTROY) return self->WindowProc(msg, wParam, lParam);

  // The window's last message: unbind, then let the object know (it may delete itself).
  result = self->WindowProc(msg, wParam, lParam);
  RemovePropA(hwnd, kObjectProp);
  self->m_hWnd = nullptr;
  self->m_prevProc = nullptr;
  self->PostNcDestroy();
  return result;
}

BOOL PreTranslateChain(MSG* msg) {
  // From the target up through its parents; a top-level window ends the chain (its owner is
  // another window's business).
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = GetParent(hwnd)) {
    Window* object = BoundObject(hwnd);
    if (object && object->PreTranslateMessage(msg)) return TRUE;
    if (!IsChildWindow(hwnd)) break;
  }
  return FALSE;
}

}  // namespace ui

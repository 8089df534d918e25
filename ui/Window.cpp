#include "ui/Window.h"

#include "ui/UiThread.h"

namespace ui {

// What our procedure keeps for one window it was put on: the procedure before it, the bound
// object and the watcher (either may be absent). Held in a window property, so finding it is
// one GetProp call; it lives from the first binding or watching to the window's last message,
// or until both are gone while our procedure is still the window's own.
struct Window::Record {
  WNDPROC previous = nullptr;
  Window* object = nullptr;
  MessageWatcher* watcher = nullptr;
};

namespace {

const char kRecordProp[] = "ui.Window";
size_t g_records = 0;

Window::Record* RecordOf(HWND hwnd) {
  return static_cast<Window::Record*>(GetPropA(hwnd, kRecordProp));
}

WNDPROC CurrentProc(HWND hwnd) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
}

bool IsChildWindow(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

Window* BoundObject(HWND hwnd) {
  Window::Record* record = RecordOf(hwnd);
  return record ? record->object : nullptr;
}

void DeleteRecord(HWND hwnd, Window::Record* record) {
  RemovePropA(hwnd, kRecordProp);
  delete record;
  --g_records;
}

}  // namespace

Window::Record* Window::TakeRecord(HWND hwnd) {
  Record* record = RecordOf(hwnd);
  if (record) return record;
  record = new Record;
  ++g_records;
  SetPropA(hwnd, kRecordProp, record);
  // Put on through the wide call, our procedure leaves the window a Unicode window: its texts
  // are never narrowed to the ANSI code page on their way.
  record->previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  return record;
}

void Window::ReleaseRecord(HWND hwnd) {
  Record* record = RecordOf(hwnd);
  if (!record || record->object || record->watcher) return;
  // Another procedure put over ours keeps calling it: the record stays and forwards to what
  // was before us until the window's last message.
  if (CurrentProc(hwnd) != &SubclassProc) return;
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->previous));
  DeleteRecord(hwnd, record);
}

Window::~Window() {
  if (m_hWnd) UnsubclassWindow();
}

bool Window::SubclassWindow(HWND hwnd) {
  if (!hwnd || m_hWnd || !IsWindow(hwnd) || BoundObject(hwnd)) return false;
  Record* record = TakeRecord(hwnd);
  record->object = this;
  m_hWnd = hwnd;
  m_prevProc = record->previous;
  PreSubclassWindow();
  return true;
}

HWND Window::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  if (!hwnd) return nullptr;
  if (Record* record = RecordOf(hwnd)) record->object = nullptr;
  m_hWnd = nullptr;
  m_prevProc = nullptr;
  ReleaseRecord(hwnd);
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
  Record* record = RecordOf(hwnd);
  if (!record) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Window* self = record->object;
  LRESULT result = 0;
  if (self && HandleRunMessage(msg, wParam, lParam, &result)) return result;
  result = self ? self->WindowProc(msg, wParam, lParam)
                : CallWindowProcW(record->previous, hwnd, msg, wParam, lParam);
  // The call may have bound, unbound or released anything: look again.
  record = RecordOf(hwnd);
  if (!record) return result;
  if (msg != WM_NCDESTROY) {
    if (record->watcher) record->watcher->AfterMessage(hwnd, msg);
    return result;
  }
  // The window's last message: unbind, then let the object know (it may delete itself).
  self = record->object;
  DeleteRecord(hwnd, record);
  if (self) {
    self->m_hWnd = nullptr;
    self->m_prevProc = nullptr;
    self->PostNcDestroy();
  }
  return result;
}

void WatchMessages(HWND hwnd, MessageWatcher* watcher) {
  if (!hwnd || !IsWindow(hwnd)) return;
  Window::TakeRecord(hwnd)->watcher = watcher;
}

void StopWatching(HWND hwnd, const MessageWatcher* watcher) {
  Window::Record* record = hwnd ? RecordOf(hwnd) : nullptr;
  if (!record || record->watcher != watcher) return;
  record->watcher = nullptr;
  Window::ReleaseRecord(hwnd);
}

MessageWatcher* WatcherOf(HWND hwnd) {
  Window::Record* record = hwnd ? RecordOf(hwnd) : nullptr;
  return record ? record->watcher : nullptr;
}

size_t SubclassRecordCount() { return g_records; }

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

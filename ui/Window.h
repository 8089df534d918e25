// Our small window layer: a window object bound to an HWND, with a virtual window procedure.
// Controls of a dialog template are bound by subclassing; their parent reflects WM_DRAWITEM,
// WM_CTLCOLOR* and WM_COMMAND notifications back to them (OnReflect below).
//
// One static window procedure serves every window the layer subclasses. Its record of the
// window (the previous procedure, the bound object, a watcher) lives in a window property, so
// finding it is one GetProp call; messages the object does not handle go to the previous
// window procedure.
#pragma once
#include <windows.h>

#include <cstddef>

namespace ui {

class MessageWatcher;

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Binds an existing window (a template control) to this object by subclassing it, then calls
  // PreSubclassWindow. Returns false when hwnd is null or already bound.
  bool SubclassWindow(HWND hwnd);
  HWND UnsubclassWindow();
  // The object bound to hwnd, or nullptr.
  static Window* FromHandle(HWND hwnd);

  // Called by the layer's message loop for every message aimed at this window or a child
  // of it, before dispatch (the first object up the parent chain that returns TRUE wins).
  virtual BOOL PreTranslateMessage(MSG* msg);

 protected:
  // Runs once SubclassWindow has bound the window.
  virtual void PreSubclassWindow() {}
  // The window procedure of the bound window. Return DefaultProc(...) for what is not handled.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // A message reflected by the parent (WM_DRAWITEM, WM_CTLCOLOR*, WM_COMMAND). Set *result
  // and return true when handled.
  virtual bool OnReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Gives the bound child of a parent the chance to handle a reflected message.
  static bool ReflectToChild(HWND child, UINT msg, WPARAM wParam, LPARAM lParam,
                             LRESULT* result);
  // Called once after the window is destroyed (WM_NCDESTROY), when m_hWnd is already null.
  virtual void PostNcDestroy() {}

  HWND m_hWnd = nullptr;

 public:
  struct Record;  // the layer's own, in Window.cpp

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The window's record, made (and our procedure put on the window) when it has none.
  static Record* TakeRecord(HWND hwnd);
  // With neither an object nor a watcher left, gives the window its previous procedure back.
  static void ReleaseRecord(HWND hwnd);
  WNDPROC m_prevProc = nullptr;
  friend class Dialog;
  friend void WatchMessages(HWND hwnd, MessageWatcher* watcher);
  friend void StopWatching(HWND hwnd, const MessageWatcher* watcher);
};

// Told after a window it watches has handled a message, whether or not an object is bound to
// the window (the skinned dialog recomposes its picture when one of its controls paints).
// A window has at most one watcher. UI thread only.
class MessageWatcher {
 public:
  virtual void AfterMessage(HWND hwnd, UINT msg) = 0;

 protected:
  ~MessageWatcher() = default;
};

// Makes watcher the window's watcher, in place of any earlier one.
void WatchMessages(HWND hwnd, MessageWatcher* watcher);
// Takes the watcher off the window, if it is still that one's.
void StopWatching(HWND hwnd, const MessageWatcher* watcher);
// The window's watcher, or nullptr.
MessageWatcher* WatcherOf(HWND hwnd);
// How many windows the layer keeps a record of (each goes with its window's last message).
size_t SubclassRecordCount();

// Runs one message through the PreTranslateMessage chain of the target window and its
// parents. Returns TRUE when some object handled it.
BOOL PreTranslateChain(MSG* msg);

// The application's message-box helper: the application's title, modal to the active window.
// The text is UTF-8 and shown through the wide call, so it reads right under every ANSI code
// page.
int MessageBoxApp(const char* text, UINT type);
// Until SetAppTitle is called, the title (UTF-8) is the program's file name without its
// extension.
void SetAppTitle(const char* title);
const char* AppTitle();

// The module that holds the dialog templates, bitmaps and pictures: the program itself unless
// set otherwise.
HINSTANCE ResourceModule();
void SetResourceModule(HINSTANCE module);

// The application's main window: the parent that a modeless dialog created without a parent
// gets. Set explicitly, or else the outermost modal dialog that is running.
HWND MainWindow();
void SetMainWindow(HWND hwnd);

}  // namespace ui

// A dialog base that gives a borderless dialog the shaped, soft-edged look of a background
// picture with per-pixel alpha while its controls stay ordinary controls.
//
// Two windows: the dialog itself is made layered at a constant opacity of 5 (practically
// invisible, but it keeps its place, its controls and all input), and a companion window
// ("FakeWnd..." class) lies over it: a layered, never-activated, click-through popup owned by
// the dialog that only shows a picture. The dialog composes that picture itself (background,
// a snapshot of every child, the caret as a black line) whenever it or a control paints, a
// control asks for its colours, or the mouse capture changes; the companion follows the dialog
// and fades in on the first show. A press on the dialog's own background drags the window.
//
// Without a picture (or on a system without layered windows) the dialog stays plain.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "skin/ScaledPicture.h"
#include "ui/Dialog.h"

class CSkinDialog : public ui::Dialog, private ui::MessageWatcher {
 public:
  // The background picture is loaded here (LoadResourcePicture); module none means the
  // program's resource module.
  CSkinDialog(UINT templateId, UINT pictureId, LPCSTR pictureType, HMODULE module, HWND parent);
  ~CSkinDialog() override;

  // Whether hwnd's paints, colour requests and capture changes compose this dialog's picture.
  bool ComposesFor(HWND hwnd) const;

 protected:
  // First step of a derived dialog's OnInitDialog: layering, companion and subclassing.
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

  void OnLButtonDown(UINT flags, POINT point);
  BOOL OnEraseBkgnd(HDC dc);
  void OnMove(int x, int y);
  void OnSize(UINT type, int cx, int cy);
  void OnShowWindow(BOOL show, UINT status);

  void CreateFakeWnd();
  // Watches hwnd and its descendants: after each message that may change the picture, the
  // dialog composes it (AfterMessage).
  void WatchTree(HWND hwnd);
  void AfterMessage(HWND hwnd, UINT msg) override;
  void ComposeFakeWnd();
  void DrawChildWindow(Gdiplus::GpGraphics* target, HDC screen, HWND child);
  void DrawCaret(Gdiplus::GpGraphics* target);
  // Takes a new background picture (owned from now on; none for none), disposes of the old one
  // and forgets the old stretch. The next composition shows it.
  void SetBackground(Gdiplus::GpImage* picture);
  static DWORD FadeInProc(CSkinDialog* dialog, HWND hwnd);

  std::string m_strFakeClassName;
  HWND m_hFakeWnd = nullptr;
  BOOL m_bComposing = FALSE;
  std::atomic<int> m_nAlpha{0};                // fade level 0..255, written by the fade thread
  Gdiplus::GpImage* m_pBackground = nullptr;  // owned
  // The background stretched to the companion's size, reused by every composition at that size.
  ScaledPicture m_scaledBackground;
  BOOL m_bFadeStarted = FALSE;

 private:
  void DestroyFakeWnd();
  void StopFadeThread();
  std::vector<HWND> m_watched;  // the tree WatchTree watched, until the dialog's window goes
  std::thread m_fadeThread;
  std::atomic<bool> m_bStopFade{false};
  std::atomic<bool> m_bFadeDone{false};
};

// A tooltip of the common controls with one tool (id 1) over its owner's client area: the
// picture buttons and the link labels each hold one. The tool covers the client rectangle as
// it was when the first text was set, unless SetToolRect gives it another part; later resizes
// of the owner do not move it. The tooltip
// sees the pointer only through Relay, which the owner calls from PreTranslateMessage.
#pragma once
#include <windows.h>

namespace ui {

class ToolTip {
 public:
  ToolTip() = default;
  // Destroys the tooltip window if it still exists.
  ~ToolTip();
  ToolTip(const ToolTip&) = delete;
  ToolTip& operator=(const ToolTip&) = delete;

  // Creates the tooltip window, owned by owner, if there is none yet; a created tooltip is
  // active. False when there is none afterwards.
  bool Create(HWND owner);
  // Adds the tool with text, or when it is there changes its text. Nothing without a window.
  void SetText(const char* text);  // UTF-8
  // Moves the tool to rect, in the owner's client coordinates (once a text has made the tool).
  void SetToolRect(const RECT& rect);
  // Texts set from now on that are wider than this many pixels are broken into lines (a word
  // too wide for one, such as a long folder name, as well).
  void SetMaxWidth(int pixels);
  // An inactive tooltip never shows.
  void Activate(bool active);
  // Hands one message of the owner's to the tooltip, which looks for the pointer's moves.
  void Relay(MSG* msg);
  // The owner's window is gone, and the tooltip it owned with it.
  void Forget() { m_hWnd = nullptr; }

  HWND GetSafeHwnd() const { return m_hWnd; }

 private:
  HWND m_hWnd = nullptr;
  HWND m_hOwner = nullptr;
  int m_nMaxWidth = 0;  // 0: one line, however wide
};

}  // namespace ui

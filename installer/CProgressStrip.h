// The installer window's progress bar: a small child dialog (template 130) holding one picture
// control that always shows the whole fill picture. Progress is shown by the strip's own width:
// the strip clips its picture, so only the left part of the fill is visible.
//
// Order of use: Create (without a parent it becomes a child of the application's main window,
// the installer dialog), place it, SetFullWidth, then any SetPercent.
// SetPercent may come from a worker thread: it only moves the window, which Win32 carries out
// on the window's own thread while the caller waits.
#pragma once
#include "ui/Dialog.h"

#include <cstdint>

class CProgressStrip : public ui::Dialog {
 public:
  explicit CProgressStrip(HWND parent = nullptr);
  ~CProgressStrip() override = default;

  // Width in pixels that stands for 100 percent; also stretches the fill control to it and
  // remembers where the strip stands in its parent's client area.
  void SetFullWidth(uint32_t width);
  // Resizes the strip to `percent` of the full width (only the low 16 bits count; above 100 is
  // not limited). Must follow SetFullWidth.
  void SetPercent(uint32_t percent);

  // The strip's right edge for a percent: full width times percent times the single-precision
  // factor 0.01 (slightly below 0.01, so a product that is a multiple of 100 comes out one
  // pixel short: 460 pixels at 100 percent give 459), plus the left edge, formed in double
  // precision and truncated toward zero.
  static int RightEdgeForPercent(uint32_t fullWidth, uint32_t percent, int left);

  uint32_t FullWidth() const { return m_nFullWidth; }
  const RECT& StripRect() const { return m_rcStrip; }
  HWND FillWindow() const { return m_wndFill.GetSafeHwnd(); }

 protected:
  void DoDataExchange() override;

 private:
  uint32_t m_nFullWidth = 0;
  ui::Window m_wndFill;          // the picture control, bound to its template id
  RECT m_rcStrip = {0, 0, 0, 0};  // in the parent's client coordinates; right is not used
};

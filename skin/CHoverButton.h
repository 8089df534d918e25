// The installer's picture button: an owner-drawn push button of a dialog template that shows
// one of three equal cells of a bitmap strip (normal, hover, pressed), scaled to a size the
// owner chooses, and carries a tooltip. Over the picture it draws the dotted focus frame while
// it has the focus and the window's keyboard cues are shown; nothing else: no text, no disabled
// look (an owner that wants one loads another strip).
//
// The template gives the button BS_OWNERDRAW; the owner binds the control (BindControl), then
// calls LoadStrip and SetToolTipText. Clicks reach the owner as ordinary BN_CLICKED.
#pragma once
#include "ui/ToolTip.h"
#include "ui/Window.h"

class CHoverButton : public ui::Window {
 public:
  CHoverButton() = default;
  ~CHoverButton() override;

  // Replaces the strip with bitmap resource `id` of the program's module (low 16 bits of the id),
  // and resizes the button to one cell times the scales, keeping its position and raising it above
  // its siblings; a button parked out of view keeps its size. Always TRUE. May be called from any
  // thread: away from the window's own thread the work is carried out by that thread, and this call
  // waits for it.
  BOOL LoadStrip(UINT id, float scaleX, float scaleY);
  // Adds (once) or updates the tooltip's one tool and activates or silences the tooltip.
  // The text is UTF-8; a null text does nothing.
  void SetToolTipText(const char* text, BOOL activate);

  BOOL PreTranslateMessage(MSG* msg) override;

  // Cell arithmetic of a strip of three equal cells; free of any window so it can be checked
  // as a table. Cell width: strip width / 3, truncated (rightmost columns may never show).
  static int CellWidth(int stripWidth) { return stripWidth / 3; }
  // A length times a scale, formed in floating point and truncated toward zero.
  static int ScaledLength(int length, float scale) {
    return static_cast<int>(static_cast<double>(length) * static_cast<double>(scale));
  }
  // Source x of the cell to draw: pressed wins over hover.
  static int CellSourceX(bool selected, bool hover, int stateWidth) {
    return selected ? 2 * stateWidth : hover ? stateWidth : 0;
  }

  // Read-only views for the owner and for tests.
  BOOL IsHover() const { return m_bHover; }
  BOOL IsTracking() const { return m_bTracking; }
  int DrawWidth() const { return m_nDrawWidth; }
  int DrawHeight() const { return m_nDrawHeight; }
  int StateWidth() const { return m_nStateWidth; }
  int StripHeight() const { return m_nStripHeight; }
  HWND ToolTipWindow() const { return m_ToolTip.GetSafeHwnd(); }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool OnReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void PostNcDestroy() override;

  void DrawItem(const DRAWITEMSTRUCT& item);
  void OnMouseMove(UINT flags, POINT point);
  LRESULT OnMouseHover();
  LRESULT OnMouseLeave();

 private:
  void LoadStripHere(UINT id, float scaleX, float scaleY);
  bool OutOfView() const;
  void EnsureToolTip();
  void DeleteStrip();

  BOOL m_bHover = FALSE;      // the pointer rests over the button (hover seen, no leave yet)
  int m_nDrawWidth = 0;       // size at which a cell is drawn
  int m_nDrawHeight = 0;
  int m_nStateWidth = 0;      // width of one cell of the strip
  int m_nStripHeight = 0;
  HBITMAP m_bmpStrip = nullptr;  // owned
  BOOL m_bTracking = FALSE;   // hover and leave requested, leave not yet come
  ui::ToolTip m_ToolTip;      // created on first use; holds at most tool id 1
};

// A static text control of a dialog turned into a hyperlink: drawn with an underlined copy of
// its font, sized to its text, a hand pointer over it, a tooltip with the URL, and a click that
// opens the URL in the user's web browser. It is a Tab stop while it is visible and enabled;
// Space or Enter on it acts as a click, and while it has the focus and the window's keyboard
// cues are shown, the dotted focus frame surrounds its text. When the shell answers 32, the
// browser registered for ".htm" pages is started directly; a failure beeps and explains itself
// in a message box.
//
// Colours are the parent's business (its WM_CTLCOLORSTATIC); the label has none of its own.
#pragma once
#include "ui/ToolTip.h"
#include "ui/Window.h"

#include <string>

class CLinkLabel : public ui::Window {
 public:
  CLinkLabel() = default;
  ~CLinkLabel() override;

  // Stores the URL; on a bound label also refits it and updates the tooltip's text.
  void SetUrl(std::string url);
  const std::string& Url() const { return m_strUrl; }

  BOOL PreTranslateMessage(MSG* msg) override;

  // Opens url through the shell's "open" verb; on the shell's result 32 runs the browser's
  // registered open command with the URL instead (sys/BrowserWin32.h). Above 32 is success,
  // 0 to 32 an error code.
  int OpenUrl(const std::string& url, int showCommand);
  // Shows "Unable to open hyperlink:" and the text for code in a message box with the
  // application's title (the click beeps before it).
  static void ReportOpenError(int code);

  // Window-free pieces, checked as tables.
  // The explanation of an error code of the shell's open call.
  static std::string OpenErrorText(int code);
  // Fits a control's rectangle to a text extent by the static style's alignment bits.
  static RECT FitRect(RECT rect, SIZE text, DWORD style);

  BOOL IsHover() const { return m_bHover; }
  HCURSOR LinkCursor() const { return m_hLinkCursor; }
  HWND ToolTipWindow() const { return m_wndTip.GetSafeHwnd(); }
  HFONT LinkFont() const { return m_fontLink; }

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool OnReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void PostNcDestroy() override;

  // The shell's "open" of url (ShellExecute); a seam so tests can give the results the shell
  // itself cannot be made to give, such as 32.
  virtual int ShellOpen(const std::string& url, int showCommand);

  void OnClicked();
  BOOL OnSetCursor();
  void OnMouseMove(POINT point);
  void FitToText();
  void LoadLinkCursor();

 private:
  void RedrawNow();
  LRESULT OnPaint();
  void DrawFocusCueOver(HDC dc);

  BOOL m_bHover = FALSE;      // pointer over the label, mouse captured
  BOOL m_bUnderline = TRUE;
  BOOL m_bAutoSize = TRUE;
  std::string m_strUrl;
  HFONT m_fontLink = nullptr;    // owned
  HCURSOR m_hLinkCursor = nullptr;  // owned copy
  ui::ToolTip m_wndTip;          // tooltip, one tool, id 1
};

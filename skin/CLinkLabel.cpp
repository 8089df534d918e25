#include "skin/CLinkLabel.h"

#include <cstdio>
#include <vector>

#include "sys/BrowserWin32.h"
#include "sys/WideWin32.h"

#include "ui/FocusCue.h"

namespace {

std::string WindowText(HWND hwnd) {
  std::vector<wchar_t> text(GetWindowTextLengthW(hwnd) + 1);
  GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  return sys::Utf8(text.data());
}

// WM_KEYDOWN's flag for a repeat: the key was already down.
const LPARAM kKeyWasDown = 1 << 30;

// Space or Enter pressed: on the focused link, a click.
bool IsPressKey(const MSG* msg) {
  return msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_SPACE || msg->wParam == VK_RETURN);
}

}  // namespace

CLinkLabel::~CLinkLabel() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    // The window outlives its object here: it must not keep drawing with a deleted font.
    SendMessageW(m_hWnd, WM_SETFONT, 0, FALSE);
  }
  if (m_fontLink) DeleteObject(m_fontLink);
  if (m_hLinkCursor) DestroyCursor(m_hLinkCursor);
}

void CLinkLabel::PreSubclassWindow() {
  // SS_NOTIFY: the static control reports clicks and gets the mouse. A Tab stop: the keyboard
  // reaches the link whenever it is visible and enabled (the dialog manager skips it otherwise).
  SetWindowLongA(m_hWnd, GWL_STYLE, GetWindowLongA(m_hWnd, GWL_STYLE) | SS_NOTIFY | WS_TABSTOP);

  const std::string text = WindowText(m_hWnd);
  if (m_strUrl.empty()) m_strUrl = text;
  if (text.empty()) SetWindowTextW(m_hWnd, sys::Wide(m_strUrl).c_str());

  // The wide description keeps the face name whole ("宋体" has no form in code page 1252).
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  LOGFONTW description = {};
  GetObjectW(dialogFont ? static_cast<HGDIOBJ>(dialogFont) : GetStockObject(SYSTEM_FONT),
             sizeof(description), &description);
  description.lfUnderline = m_bUnderline ? TRUE : FALSE;
  m_fontLink = CreateFontIndirectW(&description);
  SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontLink), TRUE);

  FitToText();
  LoadLinkCursor();

  if (m_wndTip.Create(m_hWnd)) m_wndTip.SetText(m_strUrl.c_str());
  ui::Window::PreSubclassWindow();
}

void CLinkLabel::SetUrl(std::string url) {
  m_strUrl = std::move(url);
  if (!m_hWnd) return;
  FitToText();
  // Only the text changes; the tool keeps the rectangle it was given when bound.
  m_wndTip.SetText(m_strUrl.c_str());
}

BOOL CLinkLabel::PreTranslateMessage(MSG* msg) {
  m_wndTip.Relay(msg);
  return ui::Window::PreTranslateMessage(msg);
}

RECT CLinkLabel::FitRect(RECT rect, SIZE text, DWORD style) {
  if (style & SS_CENTERIMAGE) {
    const int d = (rect.bottom - rect.top - text.cy) / 2;  // negative grows the rectangle
    rect.top += d;
    rect.bottom -= d;
  } else {
    rect.bottom = rect.top + text.cy;
  }
  if (style & SS_CENTER) {
    const int d = (rect.right - rect.left - text.cx) / 2;
    rect.left += d;
    rect.right -= d;
  } else if (style & SS_RIGHT) {
    rect.left = rect.right - text.cx;
  } else {
    rect.right = rect.left + text.cx;
  }
  return rect;
}

void CLinkLabel::FitToText() {
  if (!m_hWnd || !m_bAutoSize) return;
  RECT rect;
  GetWindowRect(m_hWnd, &rect);
  HWND parent = GetParent(m_hWnd);
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);

  const int length = GetWindowTextLengthW(m_hWnd);
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
  GetWindowTextW(m_hWnd, text.data(), length + 1);
  SIZE extent = {0, 0};
  HDC dc = GetDC(m_hWnd);
  HGDIOBJ previous = SelectObject(dc, m_fontLink);
  GetTextExtentPoint32W(dc, text.data(), length, &extent);
  SelectObject(dc, previous);
  ReleaseDC(m_hWnd, dc);

  const RECT fitted = FitRect(rect, extent, static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)));
  // The static class does not repaint on a resize: the old pixels would be kept where they
  // were, and a centred or right-aligned text would show cut off or not at all.
  SetWindowPos(m_hWnd, nullptr, fitted.left, fitted.top, fitted.right - fitted.left,
               fitted.bottom - fitted.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

void CLinkLabel::LoadLinkCursor() {
  if (m_hLinkCursor) return;
  wchar_t folder[MAX_PATH] = L"";
  GetWindowsDirectoryW(folder, MAX_PATH);
  const std::wstring path = std::wstring(folder) + L"\\winhlp32.exe";
  // Only a resource is wanted from the module, so none of its code is mapped to run.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module) {
    HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(106));
    if (cursor) m_hLinkCursor = CopyCursor(cursor);
    FreeLibrary(module);
  }
  if (!m_hLinkCursor) {
    // Systems whose help viewer carries no hand cursor still have the system's own.
    HCURSOR hand = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));  // IDC_HAND
    if (hand) m_hLinkCursor = CopyCursor(hand);
  }
}

BOOL CLinkLabel::OnSetCursor() {
  if (!m_hLinkCursor) return FALSE;
  SetCursor(m_hLinkCursor);
  return TRUE;
}

void CLinkLabel::RedrawNow() {
  RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CLinkLabel::OnMouseMove(POINT point) {
  if (m_bHover) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (!PtInRect(&client, point)) {
      m_bHover = FALSE;
      ReleaseCapture();
      RedrawNow();
    }
    return;
  }
  m_bHover = TRUE;
  RedrawNow();
  // Captured, the label also gets the move that leaves it.
  SetCapture(m_hWnd);
}

void CLinkLabel::OnClicked() {
  const int result = OpenUrl(m_strUrl, SW_SHOW);
  if (result > 32) {
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
    return;
  }
  MessageBeep(MB_ICONEXCLAMATION);
  ReportOpenError(result);
}

int CLinkLabel::ShellOpen(const std::string& url, int showCommand) {
  return sys::ShellOpenUrl(url, showCommand);
}

int CLinkLabel::OpenUrl(const std::string& url, int showCommand) {
  const int result = ShellOpen(url, showCommand);
  // Only "DLL not found" leads to the browser's own command; other failures stand.
  if (result != 32) return result;
  return sys::OpenWithRegisteredBrowser(url, showCommand, result);
}

std::string CLinkLabel::OpenErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28:
      return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not\nbe completed because other DDE transactions\n"
             "were being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: {
      char text[64];
      snprintf(text, sizeof(text), "Unknown Error (%d) occurred.", code);
      return text;
    }
  }
}

void CLinkLabel::ReportOpenError(int code) {
  const std::string text = "Unable to open hyperlink:\n\n" + OpenErrorText(code);
  ui::MessageBoxApp(text.c_str(), MB_ICONEXCLAMATION | MB_OK);
}

// The static control paints itself; the focus frame goes over it, in the window's own paint
// and in the snapshots the skinned dialog takes (WM_PRINTCLIENT).
void CLinkLabel::DrawFocusCueOver(HDC dc) {
  if (GetFocus() != m_hWnd || !ui::FocusCueShown(m_hWnd)) return;
  RECT client;
  GetClientRect(m_hWnd, &client);
  ui::DrawFocusCue(dc, client, 0);
}

LRESULT CLinkLabel::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  DefaultProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  DrawFocusCueOver(dc);
  EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CLinkLabel::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      return OnPaint();
    case WM_PRINTCLIENT: {
      const LRESULT result = DefaultProc(msg, wParam, lParam);
      DrawFocusCueOver(reinterpret_cast<HDC>(wParam));
      return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_UPDATEUISTATE: {
      const LRESULT result = DefaultProc(msg, wParam, lParam);
      InvalidateRect(m_hWnd, nullptr, TRUE);
      return result;
    }
    case WM_GETDLGCODE:
      // Space and Enter come to the label instead of the dialog (Enter would press its
      // default button).
      return DefaultProc(msg, wParam, lParam) |
             (IsPressKey(reinterpret_cast<const MSG*>(lParam)) ? DLGC_WANTMESSAGE : 0);
    case WM_KEYDOWN:
      // A key held down repeats; the link opens once per press.
      if ((wParam == VK_SPACE || wParam == VK_RETURN) && !(lParam & kKeyWasDown)) {
        OnClicked();
        return 0;
      }
      return DefaultProc(msg, wParam, lParam);
    case WM_SETCURSOR:
      return OnSetCursor();
    case WM_MOUSEMOVE: {
      const LRESULT result = DefaultProc(msg, wParam, lParam);
      POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      OnMouseMove(point);
      return result;
    }
    case WM_CAPTURECHANGED:
      // Capture taken away (a message box, a drag): the leave move will not come to us, so
      // the next entry must capture again.
      if (reinterpret_cast<HWND>(lParam) != m_hWnd) m_bHover = FALSE;
      return DefaultProc(msg, wParam, lParam);
    default:
      return DefaultProc(msg, wParam, lParam);
  }
}

bool CLinkLabel::OnReflect(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != STN_CLICKED) return false;
  OnClicked();
  *result = 0;
  return true;
}

void CLinkLabel::PostNcDestroy() {
  m_wndTip.Forget();  // owned by the label's window, gone with it
  m_bHover = FALSE;
}

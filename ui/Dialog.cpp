#include "ui/Dialog.h"

#include "ui/FocusCue.h"

#include <vector>

#include "sys/WideWin32.h"

namespace ui {
namespace {

// Centres a top-level dialog over its visible owner, or else over the work area, keeping it
// inside the work area.
void CenterWindow(HWND hwnd) {
  RECT window, area;
  GetWindowRect(hwnd, &window);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT around = area;
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  int x = (around.left + around.right - width) / 2;
  int y = (around.top + around.bottom - height) / 2;
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

Dialog::~Dialog() {
  // A modeless dialog still open goes with its object.
  if (m_hWnd && !m_bModal) DestroyWindow(m_hWnd);
}

INT_PTR Dialog::DoModal(HWND owner) {
  if (m_hWnd) return -1;
  if (!owner) owner = m_hParent;
  m_bModal = true;
  m_bEnded = false;
  m_nResult = -1;
  // The owner is disabled before the dialog shows, so no click reaches it in between.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  // The outermost modal dialog is the application's main window from its initialisation on.
  m_bMainWindow = MainWindow() == nullptr;

  HWND hwnd = CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(m_nTemplateId), owner,
                                 &StartProc, reinterpret_cast<LPARAM>(this));
  if (hwnd) {
    // As with the system's modal dialogs, a template without WS_VISIBLE is shown too.
    if (!m_bEnded && IsWindow(hwnd) && !IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNORMAL);
    RunModalLoop(hwnd);
  }
  // Re-enable the owner before the dialog goes, so that activation returns to it.
  if (disableOwner) EnableWindow(owner, TRUE);
  if (hwnd && IsWindow(hwnd)) {
    if (owner && GetActiveWindow() == hwnd) SetActiveWindow(owner);
    DestroyWindow(hwnd);
  }
  if (m_bMainWindow) SetMainWindow(nullptr);
  m_bMainWindow = false;
  m_bModal = false;
  return hwnd ? m_nResult : -1;
}

void Dialog::RunModalLoop(HWND hwnd) {
  MSG msg;
  while (!m_bEnded && IsWindow(hwnd)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // WM_QUIT ends this loop and is left for an outer one.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (PreTranslateChain(&msg)) continue;
    ShowFocusCueOnKeyboard(hwnd, msg);
    if (IsDialogMessageW(hwnd, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool Dialog::Create(HWND parent) {
  if (m_hWnd) return false;
  if (!parent) parent = m_hParent ? m_hParent : MainWindow();
  m_bModal = false;
  return CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(m_nTemplateId), parent,
                            &StartProc, reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Dialog::EndDialog(int result) {
  m_nResult = result;
  if (m_bModal) {
    m_bEnded = true;
    // The loop may sit in GetMessage (the end came from a sent message): wake it.
    if (m_hWnd) PostMessageA(m_hWnd, WM_NULL, 0, 0);
  } else if (m_hWnd) {
    DestroyWindow(m_hWnd);
  }
}

BOOL Dialog::OnInitDialog() { return TRUE; }

void Dialog::OnOK() { EndDialog(IDOK); }

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::BindControl(int id, Window& control) {
  HWND item = m_hWnd ? GetDlgItem(m_hWnd, id) : nullptr;
  if (!item) return false;
  if (control.m_hWnd == item) return true;
  return control.SubclassWindow(item);
}

void Dialog::SetItemText(int id, const std::string& text) {
  SetDlgItemTextW(m_hWnd, id, sys::Wide(text).c_str());
}

std::string Dialog::GetItemText(int id) const {
  HWND item = GetDlgItem(m_hWnd, id);
  if (!item) return std::string();
  std::vector<wchar_t> text(GetWindowTextLengthW(item) + 1);
  GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  return sys::Utf8(text.data());
}

bool Dialog::OnCommand(int id, int code, HWND) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDOK: OnOK(); return true;
    case IDCANCEL: OnCancel(); return true;
    default: return false;
  }
}

LRESULT Dialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (msg) {
    case WM_COMMAND: {
      HWND control = reinterpret_cast<HWND>(lParam);
      if (control && ReflectToChild(control, msg, wParam, lParam, &result)) return result;
      if (OnCommand(LOWORD(wParam), HIWORD(wParam), control)) return 0;
      break;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      result = TRUE;
      if (item && item->CtlType != ODT_MENU &&
          ReflectToChild(item->hwndItem, msg, wParam, lParam, &result)) {
        return result;
      }
      break;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && ReflectToChild(header->hwndFrom, msg, wParam, lParam, &result)) return result;
      break;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HWND control = reinterpret_cast<HWND>(lParam);
      if (control != m_hWnd && ReflectToChild(control, msg, wParam, lParam, &result)) {
        return result;
      }
      break;
    }
    case WM_NCDESTROY:
      // Destroyed from outside while the modal loop runs: the loop ends.
      if (m_bModal) m_bEnded = true;
      ForgetFocusCue(m_hWnd);
      break;
    default:
      break;
  }
  return DefaultProc(msg, wParam, lParam);
}

INT_PTR CALLBACK Dialog::StartProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  // Every message but the first WM_INITDIALOG reaches the object through the subclassed
  // window procedure; the dialog procedure itself answers FALSE (not handled).
  if (msg != WM_INITDIALOG) return FALSE;
  Dialog* self = reinterpret_cast<Dialog*>(lParam);
  if (!self || !self->SubclassWindow(hwnd)) return FALSE;
  if (self->m_bMainWindow) SetMainWindow(hwnd);
  RECT before;
  GetWindowRect(hwnd, &before);
  self->DoDataExchange();
  const BOOL result = self->OnInitDialog();
  // A top-level dialog shows no focus frame until the keyboard moves the focus.
  if (IsWindow(hwnd) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) HideFocusCue(hwnd);
  if (IsWindow(hwnd) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) &&
      !IsWindowVisible(hwnd)) {
    RECT after;
    GetWindowRect(hwnd, &after);
    if (SameRect(before, after)) CenterWindow(hwnd);
  }
  return result;
}

}  // namespace ui
